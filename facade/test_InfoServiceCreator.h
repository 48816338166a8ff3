// test_InfoServiceCreator: the entry through which code in the core's runtime wraps an
// information-service client for native callers.
#pragma once

#include "core/IVXInfoService.h"
#include "platform/CallingConvention.h"
#include "runtime/Ref.h"

// Stateless; its one operation is exported from the library.
class test_InfoServiceCreator {
public:
    test_InfoServiceCreator() = default;

    // A new native proxy over `srv`, returned as its IInfoService* in an untyped pointer. The
    // receiver owns it and ends it with IInfoService::Dispose().
    VX_EXPORT static void* Create(vxrt::Ref<Vixora::Core::IVXInfoService> srv);
};
