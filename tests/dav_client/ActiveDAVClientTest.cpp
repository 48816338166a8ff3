// Tests of active DAV clients: the core object hands the core the very client behind a DAV
// client of the library, and refuses others quietly.
#include <gtest/gtest.h>

#include "dav_client/test_DAVFileServiceCreator.h"
#include "tests/dav_client/DAVClientTest.h"
#include "tests/dav_host/HostFileService.h"

namespace Vixora {
namespace {

using Testing::Owned;
using Testing::T;

// The fixture adds nothing of its own: the core and the fake DAV client named `client` both come
// from DAVClientTest.
class ActiveDAVClientTest : public Testing::DAVClientTest {};

TEST_F(ActiveDAVClientTest, TheCoreGetsItsOwnClientAndItsAnswerComesBack) {
    vxrt::Ref<Core::IDAVFileService> seen;
    auto service = Connect();
    // The core's answer is switched between the two registrations so that each result can be
    // traced to one call: false for "dev1", then true for an empty device id.
    fake->registerActiveResult = false;
    EXPECT_FALSE(Core().RegisterActiveDAVClient(VXString(T(u"dev1")), service.get()));
    fake->registerActiveResult = true;
    // An empty VXString reaches the core as an empty text, as the second recorded call below
    // shows.
    EXPECT_TRUE(Core().RegisterActiveDAVClient(VXString(), service.get()));
    Core().UnregisterActiveDAVClient(VXString(T(u"dev1")), service.get());
    // The script records the registrations in call order, with the device id as text and the
    // client as "object"; the unregistration is only counted.
    EXPECT_EQ(Script().CallsOf("IVXCore.RegisterActiveDAVClient"),
              (std::vector<std::string>{"IVXCore.RegisterActiveDAVClient(\"dev1\",object)",
                                        "IVXCore.RegisterActiveDAVClient(\"\",object)"}));
    EXPECT_EQ(Script().CountOf("IVXCore.UnregisterActiveDAVClient"), 1);
    // The core must receive the fake DAV client that the factory made, not a wrapper around it.
    EXPECT_TRUE(fake->lastActiveClient.SameObject(client)) << "the factory's own client";

    // A core exception with code 10 has to reach the caller as VXException NotStarted with its
    // message unchanged.
    Script().FailWithCoreException("IVXCore.RegisterActiveDAVClient", 10, u"not started");
    Testing::ExpectVXException(
        [&] { Core().RegisterActiveDAVClient(VXString(T(u"d")), service.get()); },
        VXErrorCode::NotStarted, u"not started");
}

TEST_F(ActiveDAVClientTest, ForeignOrEmptyClientsGiveFalseWithoutACoreCall) {
    Testing::HostFileService host;
    // Wrapping a null core reference through the creator gives a library client with nothing
    // behind it.
    Owned<IDAVFileService> empty(static_cast<IDAVFileService*>(
        test_DAVFileServiceCreator::Create(vxrt::Ref<Core::IDAVFileService>())));
    // Three clients are refused: a null pointer, a client implemented by the host, and the empty
    // library client.
    for (IDAVFileService* refused : {static_cast<IDAVFileService*>(nullptr),
                                     static_cast<IDAVFileService*>(&host), empty.get()}) {
        EXPECT_FALSE(Core().RegisterActiveDAVClient(VXString(T(u"d")), refused));
        Core().UnregisterActiveDAVClient(VXString(T(u"d")), refused);
    }
    // No registration or unregistration reached the core for any of the three.
    EXPECT_EQ(Script().CountOf("IVXCore.RegisterActiveDAVClient"), 0);
    EXPECT_EQ(Script().CountOf("IVXCore.UnregisterActiveDAVClient"), 0);
}

}  // namespace
}  // namespace Vixora
