// The fake core's factories: each logs its call, applies the script's plan, then asks the hook.
#include "core/DAVServiceFactory.h"
#include "core/VXCoreFactory.h"
#include "core/VXDAVPropertyFactory.h"
#include "core/VXInfoServiceFactory.h"
#include "tests/fakecore/Script.h"

namespace Vixora::Core {

using FakeCore::Script;

namespace {
// Logs the call and applies the plan; the hook's answer, or null when scripted or unset.
template <class Hook, class... Args>
auto Dispatch(const char* member, const std::string& args, const Hook& hook, Args&&... values)
    -> decltype(hook(std::forward<Args>(values)...)) {
    // Enter is the left operand of the `||`, so the call is always logged and planned, even when
    // no hook is set. If Enter answers true or the hook is empty, the result is nullptr converted
    // to the hook's return type, and the hook is never called.
    if (Script::Get().Enter(member, args) || !hook) {
        return nullptr;
    }
    // The factory's own arguments are forwarded unchanged to the hook. The return type is the one
    // deduced by the decltype above, so each factory returns exactly what its hook returns.
    return hook(std::forward<Args>(values)...);
}
// A reference is logged only by nullness, never by identity, so logs can be compared across runs.
// For example, a set params logs "object".
std::string Obj(const auto& ref) {
    return ref.IsNull() ? "null" : "object";
}
}  // namespace

// The args string has one field, so a call with non-null params logs "VXCoreFactory.CreateVXCore"
// with args "object".
vxrt::Ref<IVXCore> VXCoreFactory::CreateVXCore(vxrt::Ref<VXCoreStartupParams> params) {
    auto& s = Script::Get();
    return Dispatch("VXCoreFactory.CreateVXCore", Obj(params), s.createCore, params);
}

// Args are joined with commas in parameter order: deviceId, then the core as "null" or "object",
// then partition.
vxrt::Ref<IDAVFileService> DAVServiceFactory::CreateDAVClient(vxrt::String deviceId,
                                                              vxrt::Ref<IVXCore> core,
                                                              vxrt::String partition) {
    auto& s = Script::Get();
    return Dispatch("DAVServiceFactory.CreateDAVClient",
                    Script::Arg(deviceId) + "," + Obj(core) + "," + Script::Arg(partition),
                    s.createDAVClient, deviceId, core, partition);
}

// The args string is only "null" or "object", since the file service is rendered by Obj.
vxrt::Ref<IVXService> DAVServiceFactory::CreateDAVService(vxrt::Ref<IDAVFileService> fileService) {
    auto& s = Script::Get();
    return Dispatch("DAVServiceFactory.CreateDAVService", Obj(fileService), s.createDAVService,
                    fileService);
}

// The enum is widened to int64 only for the log, so its numeric value is recorded; the hook still
// receives the enum itself.
vxrt::Ref<IVXDAVProperty> VXDAVPropertyFactory::CreateProperty(VXDAVPropertyTypes type) {
    auto& s = Script::Get();
    return Dispatch("VXDAVPropertyFactory.CreateProperty",
                    Script::Arg(static_cast<std::int64_t>(type)), s.createProperty, type);
}

// Name and namespace are logged in that order, separated by a comma.
vxrt::Ref<IVXDAVProperty> VXDAVPropertyFactory::CreateCustomProperty(vxrt::String xmlName,
                                                                     vxrt::String xmlNamespace) {
    auto& s = Script::Get();
    return Dispatch("VXDAVPropertyFactory.CreateCustomProperty",
                    Script::Arg(xmlName) + "," + Script::Arg(xmlNamespace), s.createCustomProperty,
                    xmlName, xmlNamespace);
}

// The args string is empty and no values are forwarded, so the hook is called with no arguments.
vxrt::Ref<IVXService> VXInfoServiceFactory::CreateInfoService() {
    auto& s = Script::Get();
    return Dispatch("VXInfoServiceFactory.CreateInfoService", "", s.createInfoService);
}

// Logs deviceId, then the core as "null" or "object".
vxrt::Ref<IVXInfoService> VXInfoServiceFactory::CreateInfoServiceClient(vxrt::String deviceId,
                                                                        vxrt::Ref<IVXCore> core) {
    auto& s = Script::Get();
    return Dispatch("VXInfoServiceFactory.CreateInfoServiceClient",
                    Script::Arg(deviceId) + "," + Obj(core), s.createInfoServiceClient, deviceId,
                    core);
}

}  // namespace Vixora::Core
