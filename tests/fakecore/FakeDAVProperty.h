// FakeDAVProperty: a scriptable core DAV property.
#pragma once

#include "core/IVXDAVProperty.h"
#include "core/VXDAVPropertyTypes.h"
#include "runtime/String.h"
#include "tests/fakecore/FakeApi.h"

namespace Vixora::FakeCore {

// Every member logs "IVXDAVProperty.<member>" and applies the script's plan first; a planned null
// makes a string getter return the null string and get_Type return 0. Otherwise the members read
// and write the public fields.
class VXFAKE_API FakeDAVProperty : public Core::IVXDAVProperty {
public:
    FakeDAVProperty();
    ~FakeDAVProperty() override;

    Core::VXDAVPropertyTypes get_Type() override;
    vxrt::String get_XmlName() override;
    vxrt::String get_XmlNamespace() override;
    void SetCustomName(vxrt::String name, vxrt::String ns) override;
    vxrt::String get_Value() override;
    void set_Value(vxrt::String v) override;

    Core::VXDAVPropertyTypes type = Core::VXDAVPropertyTypes::Custom;
    vxrt::String xmlName;
    vxrt::String xmlNamespace;
    vxrt::String value;
};

}  // namespace Vixora::FakeCore
