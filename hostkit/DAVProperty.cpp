// DAVProperty: the host kit's IDAVProperty, a plain value that a native file service hands out.
#include "hostkit/DAVProperty.h"

#include <utility>

#include "api/VXChar.h"

namespace Vixora::HostKit {

DAVProperty::DAVProperty(DAVPropertyValue value) : m_value(std::move(value)) {}

DAVProperty* DAVProperty::Create(DAVPropertyValue value) {
    return new DAVProperty(std::move(value));
}

void DAVProperty::Dispose() {
    delete this;
}

DAVPropertyTypes DAVProperty::GetType() {
    return m_value.type;
}

VXString DAVProperty::GetName() {
    return Native(m_value.name);
}

VXString DAVProperty::GetXmlNamespace() {
    return Native(m_value.xmlNamespace);
}

void DAVProperty::SetCustomName(const VXString& xmlName, const VXString& xmlNamespace) {
    // Whatever type the property had, naming it this way makes it Custom, and both the name and
    // the namespace are replaced together.
    m_value.type = DAVPropertyTypes::Custom;
    m_value.name = Text(xmlName);
    m_value.xmlNamespace = Text(xmlNamespace);
}

VXString DAVProperty::GetValue() {
    return Native(m_value.value);
}

void DAVProperty::SetValue(const VXString& value) {
    m_value.value = Text(value);
}

// The buffer is read as UTF-16 up to its first zero unit, so the text stops at an embedded zero.
std::u16string DAVProperty::Text(const VXString& s) {
    return s.get() == nullptr ? std::u16string()
                              : std::u16string(reinterpret_cast<const char16_t*>(s.get()));
}

VXString DAVProperty::Native(const std::u16string& s) {
    // c_str is zero-terminated even for an empty text, so the native string always gets a
    // terminated buffer.
    return VXString(reinterpret_cast<const VXChar*>(s.c_str()));
}

// Reads only through the interface's getters, so it works for any implementation; a getter that
// returns a string without buffer yields an empty text via Text.
DAVPropertyValue DAVProperty::ValueOf(IDAVProperty& p) {
    DAVPropertyValue v;
    v.type = p.GetType();
    v.name = Text(p.GetName());
    v.xmlNamespace = Text(p.GetXmlNamespace());
    v.value = Text(p.GetValue());
    return v;
}

}  // namespace Vixora::HostKit
