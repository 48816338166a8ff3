// The COM frame: the one shape of every IStream member that a core stream answers.
#pragma once

#include <utility>

#include "platform/Com.h"
#include "runtime/Exception.h"
#include "runtime/Ref.h"
#include "runtime/Stream.h"

namespace Vixora::Foundation {

// Core failure to HRESULT. No core stream answers E_FAIL at once; otherwise `body` runs against
// the core stream and returns its own HRESULT, and a failure it raises becomes a COM result:
// the stream's not-supported failure E_NOTIMPL, anything else (I/O, VXCoreException, allocation)
// E_FAIL. Nothing leaves toward the COM caller, so the body writes out-parameters only once it
// has succeeded.
template <class Body>
HRESULT OnCoreStream(const vxrt::Ref<vxrt::Stream>& coreStream, Body&& body) noexcept {
    if (coreStream.IsNull()) {
        return E_FAIL;
    }
    try {
        return std::forward<Body>(body)(*coreStream);
    } catch (const vxrt::NotSupportedException&) {
        return E_NOTIMPL;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace Vixora::Foundation
