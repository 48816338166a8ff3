// DAVPropertyNetPrxy: the core reads and writes a native DAV property.
#include "dav_host/DAVPropertyNetPrxy.h"

#include "api/VXString.h"
#include "foundation/Converter.h"
#include "foundation/MarshalHelper.h"
#include "runtime/Throw.h"

namespace Vixora::DAVHost {

using Foundation::Converter;
using Foundation::MarshalHelper;

namespace {

// The string that a native setter receives: its own copy of the converted text, whose buffer
// holds the text and the terminator even when the text is empty. A null string has no text to
// give and is refused.
VXString NativeArgument(const vxrt::String& s) {
    if (s.IsNull()) {
        vxrt::ThrowNullReference();
    }
    const VXString converted = MarshalHelper::ToString(s);
    return VXString(converted);
}

}  // namespace

DAVPropertyNetPrxy::DAVPropertyNetPrxy(IDAVProperty* prop, bool takeOwnership)
    : m_prop(prop, takeOwnership) {}

DAVPropertyNetPrxy::DAVPropertyNetPrxy(IDAVProperty* element, const VXArray<IDAVProperty*>& array)
    : m_prop(element, array) {}

DAVPropertyNetPrxy::~DAVPropertyNetPrxy() = default;

Core::VXDAVPropertyTypes DAVPropertyNetPrxy::get_Type() {
    return Converter::Convert(m_prop.Get()->GetType());
}

vxrt::String DAVPropertyNetPrxy::get_XmlName() {
    return MarshalHelper::ToCoreString(m_prop.Get()->GetName());
}

vxrt::String DAVPropertyNetPrxy::get_XmlNamespace() {
    return MarshalHelper::ToCoreString(m_prop.Get()->GetXmlNamespace());
}

void DAVPropertyNetPrxy::SetCustomName(vxrt::String xmlName, vxrt::String xmlNamespace) {
    IDAVProperty* const prop = m_prop.Get();
    const VXString name = NativeArgument(xmlName);
    const VXString ns = NativeArgument(xmlNamespace);
    prop->SetCustomName(name, ns);
}

vxrt::String DAVPropertyNetPrxy::get_Value() {
    return MarshalHelper::ToCoreString(m_prop.Get()->GetValue());
}

void DAVPropertyNetPrxy::set_Value(vxrt::String value) {
    IDAVProperty* const prop = m_prop.Get();
    prop->SetValue(NativeArgument(value));
}

void DAVPropertyNetPrxy::Dispose() {
    m_prop.Dispose();
}

}  // namespace Vixora::DAVHost
