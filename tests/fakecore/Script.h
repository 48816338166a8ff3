// Script: the fake core's call log and failure plan, shared by every fake object and factory.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/DAVServiceFactory.h"
#include "core/IVXCore.h"
#include "core/IVXDAVProperty.h"
#include "core/IVXInfoService.h"
#include "core/IVXService.h"
#include "core/VXCoreStartupParams.h"
#include "core/VXDAVPropertyTypes.h"
#include "runtime/Ref.h"
#include "runtime/String.h"
#include "tests/fakecore/FakeApi.h"

namespace Vixora::FakeCore {

// Every fake member calls Enter("Type.Member", args) first: the call is appended to the log, and
// a failure planned for that member is raised (a VXCoreException with a chosen code and message,
// or another runtime exception), or Enter answers true when the member should return null.
// Plans are consumed in order; `times` -1 keeps a plan for good. Thread-safe.
class VXFAKE_API Script {
public:
    enum class Outcome { CoreException, RuntimeException, Null };

    static Script& Get();

    // Clears the log, every plan and every factory hook.
    void Reset();

    bool Enter(const std::string& member, const std::string& args = std::string());

    void FailWithCoreException(const std::string& member, std::int32_t code,
                               std::u16string message = u"core failure", int times = 1);
    void FailWithRuntimeException(const std::string& member,
                                  std::u16string message = u"runtime failure", int times = 1);
    void ReturnNull(const std::string& member, int times = 1);

    // The log as "Type.Member(args)" entries, in call order.
    std::vector<std::string> Calls() const;
    // Entries whose member is `member` (without arguments).
    std::vector<std::string> CallsOf(const std::string& member) const;
    int CountOf(const std::string& member) const;
    void ClearCalls();

    // Argument formatting for the log: strings quoted as UTF-8, the null string as null.
    static std::string Arg(const vxrt::String& s);
    static std::string Arg(bool b);
    static std::string Arg(std::int64_t n);

    // What the factories return once they have logged the call and passed the plan. An unset
    // hook returns null.
    std::function<vxrt::Ref<Core::IVXCore>(vxrt::Ref<Core::VXCoreStartupParams>)> createCore;
    std::function<vxrt::Ref<Core::IDAVFileService>(vxrt::String, vxrt::Ref<Core::IVXCore>,
                                                   vxrt::String)>
        createDAVClient;
    std::function<vxrt::Ref<Core::IVXService>(vxrt::Ref<Core::IDAVFileService>)> createDAVService;
    std::function<vxrt::Ref<Core::IVXDAVProperty>(Core::VXDAVPropertyTypes)> createProperty;
    std::function<vxrt::Ref<Core::IVXDAVProperty>(vxrt::String, vxrt::String)> createCustomProperty;
    std::function<vxrt::Ref<Core::IVXService>()> createInfoService;
    std::function<vxrt::Ref<Core::IVXInfoService>(vxrt::String, vxrt::Ref<Core::IVXCore>)>
        createInfoServiceClient;

private:
    struct Plan {
        Outcome outcome;
        std::int32_t code;
        std::u16string message;
        int times;
    };

    void AddPlan(const std::string& member, Plan plan);

    mutable std::mutex m_Mutex;  // guards m_calls and m_plans
    std::vector<std::string> m_calls;
    std::map<std::string, std::deque<Plan>> m_plans;
};

}  // namespace Vixora::FakeCore
