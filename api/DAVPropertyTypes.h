// The DAV property types, numbered 0 to 21 as the core numbers them.
#pragma once

#include <cstdint>

namespace Vixora {

enum class DAVPropertyTypes : std::int32_t {
    Custom = 0,
    CreationDate = 1,
    DisplayName = 2,
    ContentLanguage = 3,
    ContentLength = 4,
    ContentType = 5,
    ETag = 6,
    LastModified = 7,
    LockDiscovery = 8,
    ResourceType = 9,
    Source = 10,
    SupportedLock = 11,
    QuotaAvailableBytes = 12,
    QuotaUsedBytes = 13,
    IsCollection = 14,
    IsHidden = 15,
    IsReadOnly = 16,
    Owner = 17,
    Checksum = 18,
    MediaDuration = 19,
    Thumbnail = 20,
    DeviceId = 21,
};

}  // namespace Vixora
