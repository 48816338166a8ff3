// DAVPropertyNetPrxy: the core reads and writes a native DAV property.
#include "dav_host/DAVPropertyNetPrxy.h"

#include "api/VXString.h"
#include "foundation/Converter.h"
#include "foundation/MarshalHelper.h"

namespace Vixora::DAVHost {

using Foundation::Converter;
using Foundation::MarshalHelper;

// With takeOwnership false the native property stays the caller's, and Dispose() only ends the
// proxy's link to it.
DAVPropertyNetPrxy::DAVPropertyNetPrxy(IDAVProperty* prop, bool takeOwnership)
    : m_prop(prop, takeOwnership) {}

// The array handle copied into m_prop keeps the element valid for as long as the proxy holds it;
// the proxy itself never disposes the element.
DAVPropertyNetPrxy::DAVPropertyNetPrxy(IDAVProperty* element, const VXArray<IDAVProperty*>& array)
    : m_prop(element, array) {}

DAVPropertyNetPrxy::~DAVPropertyNetPrxy() = default;

Core::VXDAVPropertyTypes DAVPropertyNetPrxy::get_Type() {
    // Get() raises ObjectDisposedException after Dispose() and NullReferenceException for a null
    // property, in both cases before any native call.
    return Converter::Convert(m_prop.Get()->GetType());
}

vxrt::String DAVPropertyNetPrxy::get_XmlName() {
    return MarshalHelper::ToCoreString(m_prop.Get()->GetName());
}

vxrt::String DAVPropertyNetPrxy::get_XmlNamespace() {
    return MarshalHelper::ToCoreString(m_prop.Get()->GetXmlNamespace());
}

void DAVPropertyNetPrxy::SetCustomName(vxrt::String xmlName, vxrt::String xmlNamespace) {
    // The property is fetched first, so a disposed or null proxy fails before either string is
    // copied for the native side.
    IDAVProperty* const prop = m_prop.Get();
    // Both native copies are freed by their destructors when the method returns or throws, after
    // SetCustomName has used them.
    const VXString name = MarshalHelper::ToNativeArgument(xmlName);
    const VXString ns = MarshalHelper::ToNativeArgument(xmlNamespace);
    prop->SetCustomName(name, ns);
}

vxrt::String DAVPropertyNetPrxy::get_Value() {
    return MarshalHelper::ToCoreString(m_prop.Get()->GetValue());
}

void DAVPropertyNetPrxy::set_Value(vxrt::String value) {
    IDAVProperty* const prop = m_prop.Get();
    // The temporary native string lives until the end of this full expression, so its buffer stays
    // valid for the whole SetValue call.
    prop->SetValue(MarshalHelper::ToNativeArgument(value));
}

void DAVPropertyNetPrxy::Dispose() {
    // A second call does nothing; any later getter or setter raises ObjectDisposedException.
    m_prop.Dispose();
}

}  // namespace Vixora::DAVHost
