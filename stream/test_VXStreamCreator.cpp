// test_VXStreamCreator: the entry through which core-side code hands a core stream to native code.
#include "stream/test_VXStreamCreator.h"

#include <utility>

#include "stream/IStreamCppPrxy.h"

void* test_VXStreamCreator::Create(vxrt::Ref<vxrt::Stream> coreStream) {
    IStream* stream = Vixora::IStreamCppPrxy::Create(std::move(coreStream));
    return stream;
}
