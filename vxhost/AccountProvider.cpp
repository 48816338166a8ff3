// The command line's account as a credentials provider.
#include "vxhost/AccountProvider.h"

#include <utility>

#include "vxhost/Text.h"

namespace Vixora::VXHost {

AccountProvider::AccountProvider(std::string user, std::string password)
    : m_user(std::move(user)), m_password(std::move(password)) {}

VXString AccountProvider::GetUserName() {
    return ToVX(m_user);
}

VXString AccountProvider::GetPassword() {
    return ToVX(m_password);
}

}  // namespace Vixora::VXHost
