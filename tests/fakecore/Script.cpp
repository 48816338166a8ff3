// The fake core's call log and failure plan.
#include "tests/fakecore/Script.h"

#include "core/VXCoreException.h"
#include "runtime/Exception.h"

namespace Vixora::FakeCore {

// A function-local static, built on first use and shared by every fake and test, so state lasts
// across tests until Reset.
Script& Script::Get() {
    static Script instance;
    return instance;
}

void Script::Reset() {
    {
        std::lock_guard lock(m_Mutex);
        m_calls.clear();
        m_plans.clear();
    }
    // The hooks are cleared after the lock is released; an empty hook makes its factory return
    // null.
    createCore = nullptr;
    createDAVClient = nullptr;
    createDAVService = nullptr;
    createProperty = nullptr;
    createCustomProperty = nullptr;
    createInfoService = nullptr;
    createInfoServiceClient = nullptr;
}

bool Script::Enter(const std::string& member, const std::string& args) {
    // The plan is copied out so the exception below is thrown after the lock is released.
    Plan plan{};
    {
        std::lock_guard lock(m_Mutex);
        // Every call is logged, planned or not, before any outcome; Enter("A.B", "1") adds A.B(1).
        m_calls.push_back(member + "(" + args + ")");
        auto it = m_plans.find(member);
        // With no plan queued the member behaves normally, and false tells it not to return null.
        if (it == m_plans.end() || it->second.empty()) {
            return false;
        }
        plan = it->second.front();
        // Only a positive count is decremented, on the stored front: with times 2, the first and
        // second calls fire, the second drops the count to 0 and pops it, and the third is normal;
        // with times -1 or 0 the plan never leaves.
        if (plan.times > 0 && --it->second.front().times == 0) {
            it->second.pop_front();
        }
    }
    switch (plan.outcome) {
        case Outcome::CoreException:
            // The code is cast without a range check, so values such as -1 or 14 reach the
            // exception as they are.
            throw Core::VXCoreException(static_cast<Core::ErrorCode>(plan.code),
                                        vxrt::String(plan.message));
        case Outcome::RuntimeException:
            throw vxrt::InvalidOperationException(vxrt::String(plan.message));
        case Outcome::Null:
            return true;
    }
    // Reached only by an outcome outside the three enumerators.
    return false;
}

void Script::AddPlan(const std::string& member, Plan plan) {
    std::lock_guard lock(m_Mutex);
    // Plans for a member queue in order; a later plan takes effect only once the earlier ones are
    // used up, so it is never reached behind a times -1 plan.
    m_plans[member].push_back(std::move(plan));
}

void Script::FailWithCoreException(const std::string& member, std::int32_t code,
                                   std::u16string message, int times) {
    AddPlan(member, Plan{Outcome::CoreException, code, std::move(message), times});
}

void Script::FailWithRuntimeException(const std::string& member, std::u16string message,
                                      int times) {
    AddPlan(member, Plan{Outcome::RuntimeException, 0, std::move(message), times});
}

void Script::ReturnNull(const std::string& member, int times) {
    AddPlan(member, Plan{Outcome::Null, 0, std::u16string(), times});
}

std::vector<std::string> Script::Calls() const {
    std::lock_guard lock(m_Mutex);
    return m_calls;
}

std::vector<std::string> Script::CallsOf(const std::string& member) const {
    std::vector<std::string> out;
    // The "(" stops "A.B" from matching an entry such as A.BC(...).
    const std::string prefix = member + "(";
    std::lock_guard lock(m_Mutex);
    for (const auto& call : m_calls) {
        if (call.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(call);
        }
    }
    return out;
}

int Script::CountOf(const std::string& member) const {
    // Counts by copying the matching entries.
    return static_cast<int>(CallsOf(member).size());
}

void Script::ClearCalls() {
    std::lock_guard lock(m_Mutex);
    // Plans and hooks survive; only the log is emptied.
    m_calls.clear();
}

std::string Script::Arg(const vxrt::String& s) {
    // A null string logs as null without quotes, while an empty one logs as "".
    if (s.IsNull()) {
        return "null";
    }
    // Appended piece by piece: g++ 12 at -O2 misreads a prefix inserted into a temporary as an
    // overlapping copy (-Wrestrict).
    std::string quoted(1, '"');
    quoted += s.ToUtf8();
    quoted += '"';
    return quoted;
}

std::string Script::Arg(bool b) {
    return b ? "true" : "false";
}

std::string Script::Arg(std::int64_t n) {
    // Callers cast narrower integers and enums to int64 to select this overload.
    return std::to_string(n);
}

}  // namespace Vixora::FakeCore
