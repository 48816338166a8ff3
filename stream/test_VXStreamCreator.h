// test_VXStreamCreator: the entry through which core-side code hands a core stream to native code.
#pragma once

#include "platform/CallingConvention.h"
#include "runtime/Ref.h"
#include "runtime/Stream.h"

// Exported for code that runs in the core's runtime. The result is an IStream* (an
// IStreamCppPrxy over `coreStream`) with one reference, owned by the caller and ended with
// Release.
class test_VXStreamCreator {
public:
    VX_EXPORT static void* Create(vxrt::Ref<vxrt::Stream> coreStream);
};
