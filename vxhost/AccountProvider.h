// AccountProvider: the user name and password of the command line, given to a device on request.
#pragma once

#include <string>

#include "api/VXCoreInterop.h"

namespace Vixora::VXHost {

// Answers every request of the core with the same account. Outlives the device that asks it.
class AccountProvider final : public ICredentials, public ICredentialsProvider {
public:
    AccountProvider(std::string user, std::string password);
    VXString GetUserName() override;
    VXString GetPassword() override;
    ICredentials* GetCredentials() override { return this; }

    const std::string& User() const { return m_user; }

private:
    std::string m_user;
    std::string m_password;
};

}  // namespace Vixora::VXHost
