// What crosses the network for DAV: requests, answers, resource trees and change reports, as
// plain values; file contents as bodies pulled chunk by chunk.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ErrorCode.h"
#include "refcore/IDAVBody.h"

namespace Vixora::RefCore {

// A DAV property: its type number, element name, namespace and value (each possibly null).
struct PropertyRecord {
    std::int32_t type = 0;
    std::optional<std::u16string> name;
    std::optional<std::u16string> xmlNamespace;
    std::optional<std::u16string> value;
};

// A resource with its properties and children, copied out of the serving side's objects.
struct ResourceRecord {
    bool isFolder = false;
    std::optional<std::u16string> uri;
    std::optional<std::u16string> utcResponseTime;
    std::optional<std::vector<PropertyRecord>> properties;  // nullopt: the service gave null
    std::optional<std::vector<ResourceRecord>> children;
};

// The operations a DAV request asks for: those of a file service, one each.
enum class DAVOperation : std::int32_t {
    DownloadFile,
    UploadFile,
    UploadPartialFile,
    Delete,
    CreateDir,
    Move,
    Copy,
    CopyRemote,
    Browse,
    GetAdvPropertyNames,
    QueryAdvProperties,
    SetProperty,
    DeleteProperty,
};

// One operation on a served file service, addressed by the service's URL.
struct DAVRequest {
    DAVOperation operation = DAVOperation::Browse;
    std::u16string serviceUrl;
    std::u16string uri;
    std::u16string destUri;
    std::u16string destDeviceId;
    std::u16string destPartition;  // CopyRemote: the destination's file service
    bool overwrite = false;
    std::int64_t pos = 0;
    std::int64_t len = 0;
    std::int32_t depth = 0;
    bool fourArgumentBrowse = false;
    std::u16string lastModificationTime;
    std::optional<std::vector<std::int32_t>> propertyTypes;  // nullopt: a null list
    std::vector<PropertyRecord> properties;
    bool singleProperty = false;     // SetProperty with one property rather than a list
    std::shared_ptr<IDAVBody> body;  // uploads, pulled by the serving side; null: no bytes
};

// The answer: success with its result, or the serving side's failure with code and message.
struct DAVResponse {
    bool ok = true;
    Core::ErrorCode code = Core::ErrorCode::Unknown;
    std::u16string message;
    std::shared_ptr<IDAVBody> body;          // downloads; null: the service gave null
    std::optional<ResourceRecord> resource;  // nullopt: the service gave null
    std::vector<PropertyRecord> properties;  // GetAdvPropertyNames
};

// A change that a served file service reported, sent to each subscribed device.
struct ChangeRecord {
    std::u16string servingDeviceId;
    std::u16string serviceUrl;
    std::u16string reportedDeviceId;  // the device id the serving side reported
    std::optional<ResourceRecord> resource;
};

}  // namespace Vixora::RefCore
