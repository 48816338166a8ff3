// test_InfoServiceCreator: wraps an information-service client of the core's runtime.
#include "facade/test_InfoServiceCreator.h"

#include <utility>

#include "facade/InfoServiceCppPrxy.h"

void* test_InfoServiceCreator::Create(vxrt::Ref<Vixora::Core::IVXInfoService> srv) {
    Vixora::IInfoService* proxy = new Vixora::Facade::InfoServiceCppPrxy(std::move(srv));
    return proxy;
}
