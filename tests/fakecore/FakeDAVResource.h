// FakeDAVResource: a scriptable core DAV resource.
#pragma once

#include "core/IDAVResource.h"
#include "core/IVXDAVProperty.h"
#include "runtime/Array.h"
#include "runtime/Ref.h"
#include "runtime/String.h"
#include "tests/fakecore/FakeApi.h"

namespace Vixora::FakeCore {

// Every member logs "IDAVResource.<member>" and applies the script's plan first; a planned null
// makes a getter return the null string or array (false for get_IsFolder). Otherwise the members
// read and write the public fields.
class VXFAKE_API FakeDAVResource : public Core::IDAVResource {
public:
    FakeDAVResource();
    ~FakeDAVResource() override;

    bool get_IsFolder() override;
    void set_IsFolder(bool v) override;
    vxrt::String get_URI() override;
    void set_URI(vxrt::String v) override;
    vxrt::String get_UTCResponseTime() override;
    void set_UTCResponseTime(vxrt::String v) override;
    vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> get_Properties() override;
    void set_Properties(vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> v) override;
    vxrt::Array<vxrt::Ref<Core::IDAVResource>> get_ChildNodes() override;
    void set_ChildNodes(vxrt::Array<vxrt::Ref<Core::IDAVResource>> v) override;

    bool isFolder = false;
    vxrt::String uri;
    vxrt::String utcResponseTime;
    vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> properties;
    vxrt::Array<vxrt::Ref<Core::IDAVResource>> childNodes;
};

}  // namespace Vixora::FakeCore
