// Keeps one local device's view of a master registrar of another process: polls its listing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "refcore/DeviceRecord.h"

namespace Vixora::RefCore {

// After a device registered over HTTP with a registrar at (host, port), the feed polls the
// registrar's listing (RemoteDevice::PollListing) with the account of the registration, posting
// the device's current record each time: at once, then every interval that the registrar names
// in its answer, and at once again after Wake (the device's record changed). Each answer is
// handed to `deliver`. When the registrar has not answered for three intervals in a row,
// `deliver` gets nullopt (its devices leave the view) and polling goes on, so they come back
// when it answers again. When the registrar no longer knows the device or refuses the account,
// `forgotten` runs once and the feed polls no more.
//
// Threads: the feed has one polling thread; `own`, `deliver` and `forgotten` run there, one at a
// time, and may destroy the feed. The destructor waits for a callback under way (so none runs
// once it returned; its caller must hold no lock that a callback takes) but not for a poll under
// way: the thread keeps only shared state and ends after that poll, and the reaper joins it.
class RegistrarFeed {
public:
    // The device's current record, or nullopt when it is gone (the feed then ends).
    using Own = std::function<std::optional<DeviceRecord>()>;
    using Deliver = std::function<void(const std::optional<Listing>&)>;
    using Forgotten = std::function<void()>;

    // The interval before the registrar first names one, and how long one poll may take.
    static constexpr std::chrono::milliseconds kFirstInterval{1000};
    static constexpr std::chrono::milliseconds kPollTimeout{5000};
    // Polls in a row without an answer before the registrar's devices leave the view.
    static constexpr int kMissedPolls = 3;

    RegistrarFeed(std::string host, std::uint16_t port, std::u16string userName,
                  std::u16string password, Own own, Deliver deliver, Forgotten forgotten);
    ~RegistrarFeed();
    RegistrarFeed(const RegistrarFeed&) = delete;
    RegistrarFeed& operator=(const RegistrarFeed&) = delete;

    // Polls now rather than at the end of the interval.
    void Wake();

private:
    struct State;
    static void Run(const std::shared_ptr<State>& state, std::stop_token stop);

    std::shared_ptr<State> m_state;
    std::jthread m_thread;
};

}  // namespace Vixora::RefCore
