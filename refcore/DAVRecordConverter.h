// Copies DAV objects into the plain records that cross the network, and records into new
// objects on the receiving side.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/IDAVResource.h"
#include "core/IVXDAVProperty.h"
#include "refcore/DAVRecords.h"
#include "runtime/Array.h"
#include "runtime/IDisposable.h"
#include "runtime/Ref.h"
#include "runtime/Stream.h"

namespace Vixora::RefCore {

class DAVRecordConverter {
public:
    // Reads the resource with its properties and children, then disposes every object it got
    // (the resource and the elements of its arrays), whether reading succeeded or not.
    static ResourceRecord ToRecord(const vxrt::Ref<Core::IDAVResource>& resource);
    static PropertyRecord ToRecord(Core::IVXDAVProperty& property);
    static std::vector<PropertyRecord> ToRecords(
        const vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>& properties);

    static vxrt::Ref<Core::IDAVResource> ToResource(const ResourceRecord& record);
    static vxrt::Ref<Core::IVXDAVProperty> ToProperty(const PropertyRecord& record);
    static vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> ToProperties(
        const std::vector<PropertyRecord>& records);

    // Ends an object that the core received and is done with: Dispose when it is disposable.
    // A failing Dispose is contained.
    template <class T>
    static void DisposeReceived(const vxrt::Ref<T>& object) noexcept {
        try {
            if (auto disposable = object.template As<vxrt::IDisposable>()) {
                disposable->Dispose();
            }
        } catch (...) {
        }
    }
};

}  // namespace Vixora::RefCore
