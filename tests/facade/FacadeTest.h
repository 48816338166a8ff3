// The fixture of the facade tests: a fake core that CreateVXCore obtains, and small host helpers.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "api/IVXCore.h"
#include "api/VXArray.h"
#include "api/VXException.h"
#include "core/VXCoreStartupParams.h"
#include "core/VXDeviceSpec.h"
#include "runtime/Array.h"
#include "runtime/Ref.h"
#include "tests/fakecore/FakeVXCore.h"
#include "tests/support/BridgeTest.h"
#include "tests/support/Text.h"

namespace Vixora::Testing {

// Ends a library object through Dispose(), as a host does, on every path out of a test.
struct Disposer {
    void operator()(IDisposable* p) const { p->Dispose(); }
};
template <class I>
using Owned = std::unique_ptr<I, Disposer>;

// An array built the way a host builds one: its own primitive container.
template <class T>
VXArray<T> HostArray(std::initializer_list<T> items) {
    T* storage = new T[items.size()];
    int n = 0;
    for (const T& item : items) {
        storage[n++] = item;
    }
    return VXArray<T>(new VXArrayPrimitiveContainer<T>(storage, n));
}

// Expects `call` to throw VXException with `code` and description `text`.
template <class Call>
void ExpectVXException(Call&& call, VXErrorCode code, const std::optional<std::u16string>& text) {
    try {
        call();
        ADD_FAILURE() << "no VXException was thrown";
    } catch (const VXException& e) {
        EXPECT_EQ(e.GetCode(), code);
        EXPECT_EQ(Text(e.GetDescription()), text);
    }
}

// A core device record with `nServices` services named after the device.
inline vxrt::Ref<Core::VXDeviceSpec> MakeDevice(const std::u16string& id, int nServices) {
    auto spec = vxrt::New<Core::VXDeviceSpec>();
    spec->set_ID(vxrt::String(id));
    spec->set_Name(vxrt::String(u"name of " + id));
    spec->set_Type(Core::VXDeviceSpec::DeviceType::Phone);
    spec->set_Status(vxrt::String(u"online"));
    spec->set_OSVersion(vxrt::String(u"os 1.2"));
    spec->set_IsPrimary(true);
    if (nServices >= 0) {
        auto services = vxrt::Array<vxrt::Ref<Core::VXServiceSpec>>::New(nServices);
        for (int i = 0; i < nServices; ++i) {
            services[i] = vxrt::New<Core::VXServiceSpec>(
                vxrt::String(id + u"/svc" + std::u16string(1, char16_t(u'0' + i))),
                static_cast<Core::VXServiceSpec::ServiceType>(i), vxrt::String(u"http"));
        }
        spec->set_Services(services);
    }
    return spec;
}

// CreateVXCore reaches `fake`; the startup parameters it was given are kept in `coreParams`.
class FacadeTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        Script().createCore = [this](vxrt::Ref<Core::VXCoreStartupParams> params) {
            coreParams = params;
            return vxrt::Ref<Core::IVXCore>(fake);
        };
    }

    Owned<IVXCore> CreateCore(const StartupParams& params = StartupParams()) {
        return Owned<IVXCore>(CreateVXCore(params));
    }

    vxrt::Ref<FakeCore::FakeVXCore> fake = vxrt::New<FakeCore::FakeVXCore>();
    vxrt::Ref<Core::VXCoreStartupParams> coreParams;
};

}  // namespace Vixora::Testing
