// IVXNotifier: sends an event, a type text and a payload text, through the core.
#pragma once

#include "api/IDisposable.h"
#include "api/VXString.h"
#include "platform/CallingConvention.h"

namespace Vixora {

// Made by IVXCore::GetNotifier; the receiver owns it and ends it with Dispose().
class IVXNotifier : public IDisposable {
public:
    virtual ~IVXNotifier() = 0;
    // A string without text is sent as the empty text.
    virtual void VX_STDCALL SendEvent(const VXString& evtType, const VXString& payload) = 0;
};

inline IVXNotifier::~IVXNotifier() = default;

}  // namespace Vixora
