// IDAVResource: one node of a DAV file service, a file or folder with its properties and children.
#pragma once

#include "api/IDAVProperty.h"
#include "api/IDisposable.h"
#include "api/VXArray.h"
#include "api/VXString.h"
#include "platform/CallingConvention.h"

namespace Vixora {

// No virtual destructor: an object is ended only through Dispose(). The elements of the arrays
// that GetProperties and GetChildNodes return belong to those arrays: keep a copy of an array for
// as long as its elements are used, and never dispose an element. A resource of the library
// reports every failure of the core as VXException; arrays taken from it outlive it.
class IDAVResource : public IDisposable {
public:
    virtual bool VX_STDCALL IsFolder() = 0;
    virtual VXString VX_STDCALL GetURI() = 0;
    virtual VXArray<IDAVProperty*> VX_STDCALL GetProperties() = 0;
    virtual VXArray<IDAVResource*> VX_STDCALL GetChildNodes() = 0;
    // The time of the server's answer, as text in the core's format.
    virtual VXString VX_STDCALL GetUTCResponseTime() = 0;

protected:
    ~IDAVResource() = default;
};

}  // namespace Vixora
