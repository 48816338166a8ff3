// The announcer where Avahi is not built (Windows, 32-bit, no Avahi headers): announces nothing.
#include "refcore/dnssd/DnsSdAnnouncer.h"

namespace Vixora::RefCore {

struct DnsSdAnnouncer::Impl {};

DnsSdAnnouncer::DnsSdAnnouncer(const std::string&, std::vector<Share>) {}

DnsSdAnnouncer::~DnsSdAnnouncer() = default;

std::vector<std::string> DnsSdAnnouncer::EstablishedNames() const {
    return {};
}

}  // namespace Vixora::RefCore
