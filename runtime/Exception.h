// The runtime's exception kinds. Every exception carries a message that is always a text.
#pragma once

#include <exception>
#include <string>

#include "runtime/RuntimeApi.h"
#include "runtime/String.h"

namespace vxrt {

// Base of every runtime exception. A null message is replaced by the kind's default text.
class VXRT_API Exception : public std::exception {
public:
    explicit Exception(String message = String());
    ~Exception() override;
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;

    const String& Message() const noexcept { return m_message; }
    const char* what() const noexcept override;

protected:
    Exception(String message, const char16_t* defaultMessage);

private:
    String m_message;
    std::string m_utf8;
};

// The family of runtime exception kinds: each differs from the base only in its default message.
#define VXRT_EXCEPTION_KIND(Name, Base)                    \
    class VXRT_API Name : public Base {                    \
    public:                                                \
        explicit Name(String message = String());          \
        ~Name() override;                                  \
                                                           \
    protected:                                             \
        Name(String message, const char16_t* defaultText); \
    };

VXRT_EXCEPTION_KIND(SystemException, Exception)
VXRT_EXCEPTION_KIND(NullReferenceException, SystemException)
VXRT_EXCEPTION_KIND(IndexOutOfRangeException, SystemException)
VXRT_EXCEPTION_KIND(ArgumentException, SystemException)
VXRT_EXCEPTION_KIND(NotSupportedException, SystemException)
VXRT_EXCEPTION_KIND(IOException, SystemException)
VXRT_EXCEPTION_KIND(InvalidOperationException, SystemException)
VXRT_EXCEPTION_KIND(ObjectDisposedException, InvalidOperationException)
VXRT_EXCEPTION_KIND(OutOfMemoryException, SystemException)

#undef VXRT_EXCEPTION_KIND

}  // namespace vxrt
