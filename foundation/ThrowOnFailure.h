// HRESULT to core failure: how a failing COM call reaches the core as the stream's exceptions.
#pragma once

#include "platform/Com.h"
#include "runtime/Exception.h"

namespace Vixora::Foundation {

// The first rung: E_NOTIMPL is the core stream's not-supported failure. Every other result,
// success or failure, passes, so members that treat other failures as "unknown" still report a
// missing capability.
inline void ThrowIfNotImplemented(HRESULT hr) {
    if (hr == E_NOTIMPL) {
        throw vxrt::NotSupportedException();
    }
}

// The whole ladder: success codes (S_OK, S_FALSE) pass, E_NOTIMPL throws NotSupportedException
// and every other failure IOException, both without a message.
inline void ThrowOnFailure(HRESULT hr) {
    if (SUCCEEDED(hr)) {
        return;
    }
    ThrowIfNotImplemented(hr);
    throw vxrt::IOException();
}

}  // namespace Vixora::Foundation
