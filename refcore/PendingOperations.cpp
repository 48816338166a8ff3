// Cancellable operations.
#include "refcore/PendingOperations.h"

#include <algorithm>

#include "core/VXCoreException.h"

namespace Vixora::RefCore {

using Core::DAVFileServiceMethodType;

// Shared between the ticket and the owner's list, so Cancel can mark it while the operation reads
// the flag without the lock.
struct PendingOperations::Ticket::Entry {
    DAVFileServiceMethodType kind;
    std::atomic<bool> cancelled{false};
};

PendingOperations::Ticket::Ticket(PendingOperations& owner, DAVFileServiceMethodType kind)
    : m_owner(owner), m_entry(std::make_shared<Entry>()) {
    m_entry->kind = kind;
    // The entry is listed under the owner's lock, so a Cancel that comes after construction finds
    // it and an earlier one does not.
    std::lock_guard lock(m_owner.m_Mutex);
    m_owner.m_entries.push_back(m_entry);
}

PendingOperations::Ticket::~Ticket() {
    std::lock_guard lock(m_owner.m_Mutex);
    // Removes only this ticket's entry, by pointer. m_owner is a reference, so the owner must
    // outlive every ticket.
    std::erase(m_owner.m_entries, m_entry);
}

void PendingOperations::Ticket::Check() const {
    if (m_entry->cancelled.load()) {
        throw Core::VXCoreException(Core::ErrorCode::Cancelled,
                                    vxrt::String(u"The operation was cancelled."));
    }
}

void PendingOperations::Cancel(DAVFileServiceMethodType kind) {
    std::lock_guard lock(m_Mutex);
    for (const auto& entry : m_entries) {
        // All marks every listed entry; any other kind marks only entries of that kind.
        if (kind == DAVFileServiceMethodType::All || entry->kind == kind) {
            entry->cancelled.store(true);
        }
    }
}

}  // namespace Vixora::RefCore
