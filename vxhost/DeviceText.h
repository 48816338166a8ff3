// DeviceText: how vxhost prints devices, their kinds and states, and when an event happened.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "api/ConnectionState.h"
#include "api/DeviceSpec.h"
#include "api/DeviceType.h"
#include "api/ServiceType.h"

namespace Vixora::VXHost {

// Lower-case names, "unknown" for a value out of range.
const char* DeviceTypeName(DeviceType type);
const char* ConnectionStateName(ConnectionState state);
// "file", "info", "notifier", "media", "custom", "none".
const char* ServiceTypeName(ServiceType type);

// One line: id, quoted name, type, connection state ("unknown" when none was heard) and the
// kinds of its services separated by commas ("-" when it has none). Fields are separated by two
// spaces so that a script can cut them; the name is quoted because it may hold spaces.
std::string DescribeDevice(const DeviceSpec& device, std::optional<ConnectionState> state);

// UTC with milliseconds, as 2026-12-13T05:04:01.250Z.
std::string Timestamp(std::chrono::system_clock::time_point when);

}  // namespace Vixora::VXHost
