// test_DAVFileServiceCreator: the entry through which code in the core's runtime wraps a core DAV
// client for native callers.
#pragma once

#include "core/IDAVFileService.h"
#include "platform/CallingConvention.h"
#include "runtime/Ref.h"

// Stateless; its one operation is exported from the library.
class test_DAVFileServiceCreator {
public:
    test_DAVFileServiceCreator() = default;

    // A new native proxy over `srv` without device id (its downloads carry no name), returned as
    // its IDAVFileService* in an untyped pointer. The receiver owns it and ends it with
    // IDAVFileService::Dispose().
    VX_EXPORT static void* Create(vxrt::Ref<Vixora::Core::IDAVFileService> srv);
};
