// SeekOriginMap: the one table between COM seek origins and the runtime's seek origins.
#include "stream/SeekOriginMap.h"

namespace Vixora {

namespace {

struct Row {
    DWORD com;
    vxrt::SeekOrigin core;
};

constexpr Row kRows[] = {
    {STREAM_SEEK_SET, vxrt::SeekOrigin::Begin},
    {STREAM_SEEK_CUR, vxrt::SeekOrigin::Current},
    {STREAM_SEEK_END, vxrt::SeekOrigin::End},
};

}  // namespace

bool SeekOriginMap::ToCore(DWORD comOrigin, vxrt::SeekOrigin& out) {
    for (const Row& row : kRows) {
        if (row.com == comOrigin) {
            out = row.core;
            return true;
        }
    }
    return false;
}

bool SeekOriginMap::ToCom(vxrt::SeekOrigin coreOrigin, DWORD& out) {
    for (const Row& row : kRows) {
        if (row.core == coreOrigin) {
            out = row.com;
            return true;
        }
    }
    return false;
}

}  // namespace Vixora
