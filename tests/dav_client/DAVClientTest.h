// The fixture of the DAV client tests: a core from CreateVXCore whose DAV clients are one fake.
#pragma once

#include <atomic>
#include <memory>

#include "api/IDAVFileService.h"
#include "runtime/MemoryStream.h"
#include "tests/facade/FacadeTest.h"
#include "tests/fakecore/FakeDAVFileService.h"

namespace Vixora::Testing {

// A core memory stream that counts its closes.
class CountingCoreStream final : public vxrt::MemoryStream {
public:
    using MemoryStream::MemoryStream;
    void Close() override {
        ++closes;
        MemoryStream::Close();
    }
    std::atomic<int> closes{0};
};

// The current reference count of a COM object, read by taking and dropping one reference.
inline ULONG RefsOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// CreateDACClient reaches `client`.
class DAVClientTest : public FacadeTest {
protected:
    void SetUp() override {
        FacadeTest::SetUp();
        Script().createDAVClient = [this](vxrt::String, vxrt::Ref<Core::IVXCore>, vxrt::String) {
            return vxrt::Ref<Core::IDAVFileService>(client);
        };
        m_core = CreateCore();
    }
    void TearDown() override {
        m_core.reset();
        FacadeTest::TearDown();
    }

    // A client of device `deviceId` (null: none) made through CreateDACClient.
    Owned<IDAVFileService> Connect(const VXChar* deviceId = T(u"dev1")) {
        return Owned<IDAVFileService>(CreateDACClient(deviceId, m_core.get(), T(u"part")));
    }

    IVXCore& Core() { return *m_core; }

    vxrt::Ref<FakeCore::FakeDAVFileService> client = vxrt::New<FakeCore::FakeDAVFileService>();

private:
    Owned<IVXCore> m_core;
};

}  // namespace Vixora::Testing
