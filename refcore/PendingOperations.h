// The operations of one DAV client that are under way, so that they can be cancelled.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/DAVFileServiceMethodType.h"

namespace Vixora::RefCore {

// Each operation holds a Ticket from its start to its end. Cancel marks the tickets of one kind
// (All: every kind); an operation checks its ticket at each step (before asking the network,
// between chunks of an upload, after the answer) and fails there with Cancelled (7). Operations
// that start after a Cancel are not affected.
class PendingOperations {
public:
    class Ticket {
    public:
        Ticket(PendingOperations& owner, Core::DAVFileServiceMethodType kind);
        ~Ticket();
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        // Throws VXCoreException Cancelled (7) once the operation was cancelled.
        void Check() const;

    private:
        struct Entry;
        PendingOperations& m_owner;
        std::shared_ptr<Entry> m_entry;
        friend class PendingOperations;
    };

    void Cancel(Core::DAVFileServiceMethodType kind);

private:
    std::mutex m_Mutex;  // guards m_entries
    std::vector<std::shared_ptr<Ticket::Entry>> m_entries;
};

}  // namespace Vixora::RefCore
