// HostCore: an IVXCore that a host implemented itself, which the library must refuse quietly.
#pragma once

#include "api/IVXCore.h"

namespace Vixora::Testing {

// Answers every operation with nothing; it is not the library's own core object.
struct HostCore : IVXCore {
    // Does nothing, because the tests keep this object on their own stack.
    void VX_STDCALL Dispose() override {}
    // Returns an empty array, so no device is reported.
    VXArray<DeviceSpec> VX_STDCALL GetDeviceList() override { return {}; }
    // Returns a reference to the member, which stays valid for as long as this object lives.
    const StartupParams& VX_STDCALL GetStartupParams() override { return params; }
    void VX_STDCALL AddChangeListener(IDeviceChangeListener*) override {}
    void VX_STDCALL RemoveChangeListener(IDeviceChangeListener*) override {}
    void VX_STDCALL AddMasterRegistrationStateListener(IMasterRegistrationStateListener*) override {
    }
    void VX_STDCALL
    RemoveMasterRegistrationStateListener(IMasterRegistrationStateListener*) override {}
    void VX_STDCALL RefreshDeviceList() override {}
    void VX_STDCALL AddDeviceToMRegistrar() override {}
    void VX_STDCALL RemoveDeviceFromMRegistrar(const VXString&) override {}
    void VX_STDCALL RemoveDeviceFromMRegistrar() override {}
    // Reports 0 from Start.
    int VX_STDCALL Start() override { return 0; }
    void VX_STDCALL Stop() override {}
    void VX_STDCALL EnableP2PMode(bool) override {}
    bool VX_STDCALL IsP2PModeEnabled() override { return false; }
    void VX_STDCALL EnableMasterRole(bool) override {}
    bool VX_STDCALL IsMasterRole() override { return false; }
    // Returns no notifier, so a caller receives nullptr.
    IVXNotifier* VX_STDCALL GetNotifier() override { return nullptr; }
    // Always reports that the registration did not take place.
    bool VX_STDCALL RegisterActiveDAVClient(const VXString&, IDAVFileService*) override {
        return false;
    }
    void VX_STDCALL UnregisterActiveDAVClient(const VXString&, IDAVFileService*) override {}
    // Default-constructed, and it is never changed by any member here.
    StartupParams params;
};
}  // namespace Vixora::Testing
