// Tests of the credentials provider and credentials as the core reads them.
#include <gtest/gtest.h>

#include "api/ICredentials.h"
#include "api/ICredentialsProvider.h"
#include "facade/ICredentialsProviderNetPrxy.h"
#include "foundation/ModuleAllocator.h"
#include "runtime/Exception.h"
#include "runtime/IDisposable.h"
#include "tests/facade/FacadeTest.h"

namespace Vixora {
namespace {

using Foundation::ModuleAllocator;
using Testing::T;
using Testing::Text;

// Host-side credentials that count every read, so a test can prove that each read through the
// core's proxy reaches this object. The fields are public so a test can change an answer between
// two reads.
struct HostCredentials : ICredentials {
    VXString user;
    VXString password;
    int reads = 0;
    VXString GetUserName() override {
        ++reads;
        return user;
    }
    VXString GetPassword() override {
        ++reads;
        return password;
    }
};

// Hands out whatever `credentials` points at, which is nullptr until a test sets it, and counts
// each request.
struct HostProvider : ICredentialsProvider {
    ICredentials* credentials = nullptr;
    int requests = 0;
    ICredentials* GetCredentials() override {
        ++requests;
        return credentials;
    }
};

// Fixture that reaches the credentials proxy either through the full startup conversion or by
// building the proxy directly.
class CredentialsTest : public Testing::FacadeTest {
protected:
    // The provider as the core sees it: wrapped by the startup conversion.
    vxrt::Ref<Core::ICredentialsProvider> ProviderSeenByCore(ICredentialsProvider* provider) {
        StartupParams params;
        params.credentialsProvider = provider;
        CreateCore(params);  // disposed at once: the core keeps the wrapper
        // coreParams is filled by the fixture's createCore script during CreateCore, so it can
        // only be read after that call.
        return coreParams->get_CredentialsProvider();
    }
};

// Each get_Credentials is one request to the host provider. Reads are counted as: first user name
// (1), first user name after the change to bob (2), and the password through the second proxy (3).
TEST_F(CredentialsTest, EveryReadAsksTheNativeObjectsAgain) {
    HostCredentials credentials;
    credentials.user = VXString(T(u"alice"));
    credentials.password = VXString(T(u"secret"));
    HostProvider provider;
    provider.credentials = &credentials;
    const auto coreProvider = ProviderSeenByCore(&provider);

    // Two requests give two proxies over the same HostCredentials, so a change made on the host is
    // visible through either one.
    const auto first = coreProvider->get_Credentials();
    const auto second = coreProvider->get_Credentials();
    EXPECT_EQ(provider.requests, 2);
    EXPECT_FALSE(first.SameObject(second)) << "each request gives a new proxy";

    EXPECT_EQ(Text(first->get_UserName()), u"alice");
    credentials.user = VXString(T(u"bob"));
    EXPECT_EQ(Text(first->get_UserName()), u"bob");  // nothing is cached
    EXPECT_EQ(Text(second->get_Password()), u"secret");
    EXPECT_EQ(credentials.reads, 3);
}

// The user name is left as a default VXString with no text, while the password has text.
TEST_F(CredentialsTest, TextlessStringsBecomeEmptyAndEveryReturnedBufferIsFreedOnce) {
    HostCredentials credentials;
    credentials.password = VXString(T(u"secret"));
    HostProvider provider;
    provider.credentials = &credentials;
    Facade::ICredentialsProviderNetPrxy coreProvider(&provider);
    const auto coreCredentials = coreProvider.get_Credentials();

    // The baseline is taken after get_Credentials, so only buffers made by the two reads are
    // counted. A count above the baseline means one of them was kept.
    const long before = ModuleAllocator::Outstanding();
    EXPECT_EQ(Text(coreCredentials->get_UserName()), u"");  // empty, never null
    EXPECT_EQ(Text(coreCredentials->get_Password()), u"secret");
    EXPECT_EQ(ModuleAllocator::Outstanding(), before) << "a returned buffer was not freed";
}

// A null provider fails at the request. A provider that returns null credentials still yields a
// proxy, which fails only when it is read.
TEST_F(CredentialsTest, MissingNativeObjectsAnswerWithNullReference) {
    Facade::ICredentialsProviderNetPrxy withoutProvider(nullptr);
    EXPECT_THROW(withoutProvider.get_Credentials(), vxrt::NullReferenceException);

    HostProvider provider;  // hands out no credentials
    Facade::ICredentialsProviderNetPrxy coreProvider(&provider);
    const auto credentials = coreProvider.get_Credentials();
    // ASSERT rather than EXPECT, so the reads below never run on a null reference.
    ASSERT_FALSE(credentials.IsNull());
    EXPECT_THROW(credentials->get_UserName(), vxrt::NullReferenceException);
    EXPECT_THROW(credentials->get_Password(), vxrt::NullReferenceException);
}

// requests stays at 1 because the only request was made before disposal. reads stays at 0 because
// neither disposed credentials proxy reached HostCredentials.
TEST_F(CredentialsTest, DisposedProxiesAnswerWithObjectDisposed) {
    HostCredentials credentials;
    HostProvider provider;
    provider.credentials = &credentials;
    Facade::ICredentialsProviderNetPrxy coreProvider(&provider);
    const auto coreCredentials = coreProvider.get_Credentials();
    // The credentials proxy is disposed through its IDisposable view, while the provider proxy is
    // disposed directly.
    coreCredentials.As<vxrt::IDisposable>()->Dispose();
    EXPECT_THROW(coreCredentials->get_UserName(), vxrt::ObjectDisposedException);
    EXPECT_THROW(coreCredentials->get_Password(), vxrt::ObjectDisposedException);
    coreProvider.Dispose();
    EXPECT_THROW(coreProvider.get_Credentials(), vxrt::ObjectDisposedException);
    EXPECT_EQ(provider.requests, 1);
    EXPECT_EQ(credentials.reads, 0);
}

// The host's VXException leaves the core-side read as a VXException.
TEST_F(CredentialsTest, NativeFailuresPassUntranslated) {
    // The user-name read throws, and the password read is inherited unchanged.
    struct Failing : HostCredentials {
        VXString GetUserName() override {
            throw VXException(VXErrorCode::AccessDenied, Testing::T(u"locked"));
        }
    } credentials;
    HostProvider provider;
    provider.credentials = &credentials;
    Facade::ICredentialsProviderNetPrxy coreProvider(&provider);
    EXPECT_THROW(coreProvider.get_Credentials()->get_UserName(), VXException);
}

}  // namespace
}  // namespace Vixora
