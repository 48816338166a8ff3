// test_DAVFileServiceCreator: wraps a DAV client of the core's runtime.
#include "dav_client/test_DAVFileServiceCreator.h"

#include <utility>

#include "dav_client/DAVFileServiceCppPrxy.h"

void* test_DAVFileServiceCreator::Create(vxrt::Ref<Vixora::Core::IDAVFileService> srv) {
    Vixora::IDAVFileService* proxy =
        new Vixora::DAVClient::DAVFileServiceCppPrxy(nullptr, std::move(srv));
    return proxy;
}
