// The core's kinds of DAV file-service operation, numbered 0 to 12 (used to cancel operations).
#pragma once

#include <cstdint>

namespace Vixora::Core {

enum class DAVFileServiceMethodType : std::int32_t {
    All = 0,
    DownloadFile = 1,
    UploadFile = 2,
    UploadPartialFile = 3,
    Delete = 4,
    CreateDir = 5,
    Move = 6,
    Copy = 7,
    CopyRemote = 8,
    Browse = 9,
    GetAdvPropertyNames = 10,
    QueryAdvProperties = 11,
    SetProperty = 12,
};

}  // namespace Vixora::Core
