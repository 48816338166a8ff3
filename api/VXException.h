// VXException: the failure that native callers catch, and that native file services throw.
#pragma once

#include "api/VXChar.h"
#include "api/VXErrorCode.h"
#include "api/VXString.h"

namespace Vixora {

// A plain value: no virtual table, no base class; thrown and caught by value or reference.
class VXException {
public:
    // `desc` is copied; a null pointer gives an empty description.
    VXException(VXErrorCode code, const VXChar* desc) : m_code(code), m_description(desc) {}
    VXException(const VXException& r) = default;
    VXException& operator=(const VXException& r) = default;
    ~VXException() = default;

    VXErrorCode GetCode() const { return m_code; }
    // The description's text, or null when it holds none.
    const VXChar* GetDescription() const { return m_description.get(); }

private:
    VXErrorCode m_code;
    VXString m_description;
};

}  // namespace Vixora
