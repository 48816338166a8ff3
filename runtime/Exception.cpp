// The runtime's exception kinds and the throw helpers used by handles and arrays.
#include "runtime/Exception.h"

#include "runtime/Throw.h"

namespace vxrt {

// A null message falls back to the base's generic default text, the same text a
// default-constructed Exception carries.
Exception::Exception(String message) : Exception(std::move(message), u"An exception was raised.") {}

// m_message is declared before m_utf8, so it is set first and the UTF-8 copy is made from the
// chosen text; what() then returns those stored bytes without converting on each call.
Exception::Exception(String message, const char16_t* defaultMessage)
    : m_message(message.IsNull() ? String(defaultMessage) : std::move(message)),
      m_utf8(m_message.ToUtf8()) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept {
    return m_utf8.c_str();
}

// The public constructor passes the kind's own default text up; the protected one lets a derived
// kind put its text in place of it, so ObjectDisposedException() reaches Exception with its
// closed-object text, not the invalid-operation one.
#define VXRT_DEFINE_KIND(Name, Base, DefaultText)                         \
    Name::Name(String message) : Base(std::move(message), DefaultText) {} \
    Name::Name(String message, const char16_t* defaultText)               \
        : Base(std::move(message), defaultText) {}                        \
    Name::~Name() = default;

VXRT_DEFINE_KIND(SystemException, Exception, u"A system error occurred.")
VXRT_DEFINE_KIND(NullReferenceException, SystemException, u"A null reference was used.")
VXRT_DEFINE_KIND(IndexOutOfRangeException, SystemException, u"An index was outside the array.")
VXRT_DEFINE_KIND(ArgumentException, SystemException, u"An argument was not valid.")
VXRT_DEFINE_KIND(NotSupportedException, SystemException, u"The operation is not supported.")
VXRT_DEFINE_KIND(IOException, SystemException, u"An I/O error occurred.")
VXRT_DEFINE_KIND(InvalidOperationException, SystemException,
                 u"The operation is not valid in the object's state.")
VXRT_DEFINE_KIND(ObjectDisposedException, InvalidOperationException,
                 u"The object was used after it was closed.")
VXRT_DEFINE_KIND(OutOfMemoryException, SystemException, u"Memory was exhausted.")

#undef VXRT_DEFINE_KIND

void ThrowNullReference() {
    // No message is given, so the kind's default text becomes the message.
    throw NullReferenceException();
}
void ThrowIndexOutOfRange() {
    throw IndexOutOfRangeException();
}
void ThrowArgument(const char16_t* message) {
    throw ArgumentException(String(message));
}

}  // namespace vxrt
