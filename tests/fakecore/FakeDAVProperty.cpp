// The fake core's DAV property: logs every member and keeps its values in public fields.
#include "tests/fakecore/FakeDAVProperty.h"

#include <cstdint>

#include "tests/fakecore/Script.h"

namespace Vixora::FakeCore {

FakeDAVProperty::FakeDAVProperty() = default;
FakeDAVProperty::~FakeDAVProperty() = default;

Core::VXDAVPropertyTypes FakeDAVProperty::get_Type() {
    // A true answer yields Custom instead of the stored type field.
    if (Script::Get().Enter("IVXDAVProperty.get_Type")) {
        return Core::VXDAVPropertyTypes::Custom;
    }
    return type;
}

vxrt::String FakeDAVProperty::get_XmlName() {
    // The null string is a default-constructed vxrt::String; the field is left untouched.
    return Script::Get().Enter("IVXDAVProperty.get_XmlName") ? vxrt::String() : xmlName;
}

vxrt::String FakeDAVProperty::get_XmlNamespace() {
    return Script::Get().Enter("IVXDAVProperty.get_XmlNamespace") ? vxrt::String() : xmlNamespace;
}

void FakeDAVProperty::SetCustomName(vxrt::String name, vxrt::String ns) {
    // Enter's answer is ignored, so both fields are written even on planned calls. The log is
    // "name,ns".
    Script::Get().Enter("IVXDAVProperty.SetCustomName", Script::Arg(name) + "," + Script::Arg(ns));
    xmlName = std::move(name);
    xmlNamespace = std::move(ns);
}

vxrt::String FakeDAVProperty::get_Value() {
    return Script::Get().Enter("IVXDAVProperty.get_Value") ? vxrt::String() : value;
}

void FakeDAVProperty::set_Value(vxrt::String v) {
    // Like SetCustomName, the value is stored whatever Enter answers.
    Script::Get().Enter("IVXDAVProperty.set_Value", Script::Arg(v));
    value = std::move(v);
}

}  // namespace Vixora::FakeCore
