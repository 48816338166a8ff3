// IDAVProperty: a DAV property (element name, XML namespace, value, type); and its two factories.
#pragma once

#include "api/DAVPropertyTypes.h"
#include "api/IDisposable.h"
#include "api/VXChar.h"
#include "api/VXString.h"
#include "platform/CallingConvention.h"

namespace Vixora {

// No virtual destructor: an object is ended only through Dispose(). A property that the library
// hands out inside an array belongs to the array and must not be disposed by the receiver. A
// property of the library reports every failure of the core as VXException and stays usable.
class IDAVProperty : public IDisposable {
public:
    virtual DAVPropertyTypes VX_STDCALL GetType() = 0;
    // The XML element name.
    virtual VXString VX_STDCALL GetName() = 0;
    virtual VXString VX_STDCALL GetXmlNamespace() = 0;
    virtual void VX_STDCALL SetCustomName(const VXString& xmlName,
                                          const VXString& xmlNamespace) = 0;
    virtual VXString VX_STDCALL GetValue() = 0;
    virtual void VX_STDCALL SetValue(const VXString& value) = 0;

protected:
    ~IDAVProperty() = default;
};

}  // namespace Vixora

// A new standard property of the core; a type outside the known ones makes a property of type
// Custom (0). The caller owns the result and ends it with Dispose(). Failures arrive as
// VXException, and then nothing is left allocated.
VX_API Vixora::IDAVProperty* VX_CDECL CreateDAVProperty(Vixora::DAVPropertyTypes type);

// A new custom property with element name `xmlName` in namespace `xmlNamespace`; a null pointer
// is taken as the empty text. Ownership and failures as for CreateDAVProperty.
VX_API Vixora::IDAVProperty* VX_CDECL CreateDAVCustomProperty(const Vixora::VXChar* xmlName,
                                                              const Vixora::VXChar* xmlNamespace);
