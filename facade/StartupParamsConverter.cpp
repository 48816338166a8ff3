// StartupParamsConverter: the field-by-field conversion of StartupParams for the core.
#include "facade/StartupParamsConverter.h"

#include <utility>

#include "facade/ICredentialsProviderNetPrxy.h"
#include "facade/IVXServiceInternal.h"
#include "foundation/Converter.h"
#include "foundation/MarshalHelper.h"
#include "runtime/Array.h"

namespace Vixora::Facade {

using Core::VXCoreStartupParams;
using Foundation::Converter;
using Foundation::MarshalHelper;

namespace {

// When `host` has entries, sets a core array of the same length through `set`, then fills
// element i of the array that `get` returns with fill(host[i]). A copy of the host's handle
// keeps its container alive while the elements are read.
template <class T, class Set, class Get, class Fill>
void CopyArray(const VXArray<T>& host, Set&& set, Get&& get, Fill&& fill) {
    const VXArray<T> source = host;
    const int n = source.GetCount();
    if (n <= 0) {
        return;
    }
    using CoreArray = decltype(get());
    set(CoreArray::New(n));
    const CoreArray target = get();
    for (int i = 0; i < n; ++i) {
        target[i] = fill(source[i]);
    }
}

}  // namespace

vxrt::Ref<VXCoreStartupParams> StartupParamsConverter::ToCore(const StartupParams& params) {
    auto core = vxrt::New<VXCoreStartupParams>();
    core->set_DeviceName(MarshalHelper::ToCoreString(params.deviceName));
    core->set_DeviceID(MarshalHelper::ToCoreString(params.deviceID));
    core->set_DeviceType(Converter::Convert(params.deviceType));
    CopyArray(
        params.registrars, [&](auto a) { core->set_Registrars(std::move(a)); },
        [&] { return core->get_Registrars(); },
        [](const RegistrarHost& r) {
            return vxrt::New<VXCoreStartupParams::RegistrarHost>(
                MarshalHelper::ToCoreString(r.hostname), r.port,
                MarshalHelper::ToCoreString(r.extra));
        });
    CopyArray(
        params.services, [&](auto a) { core->set_Services(std::move(a)); },
        [&] { return core->get_Services(); },
        [](IVXService* service) {
            // Only the library's own services carry the core service; any other leaves a null.
            auto* own = dynamic_cast<VXInterop::IVXServiceInternal*>(service);
            return own != nullptr ? own->GetManagedService() : vxrt::Ref<Core::IVXService>();
        });
    core->set_EnableBroadcastDiscovery(params.enableBroadcastDiscovery);
    core->set_OpenListeningPort(params.openListeningPort);
    core->set_ListeningPort(params.listeningPort);
    core->set_CredentialsProvider(
        vxrt::New<ICredentialsProviderNetPrxy>(params.credentialsProvider));
    core->set_AbsolutePathOfLocalDevices(
        MarshalHelper::ToCoreString(params.absolutePathOfLocalDevices));
    core->set_Accountname(MarshalHelper::ToCoreString(params.accountName));
    CopyArray(
        params.predefinedServices, [&](auto a) { core->set_PredefinedServices(std::move(a)); },
        [&] { return core->get_PredefinedServices(); },
        [](ServiceType type) { return Converter::Convert(type); });
    return core;
}

}  // namespace Vixora::Facade
