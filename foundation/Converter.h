// Converter::Convert: every conversion of a value between the core and the native API.
#pragma once

#include "api/ConnectionState.h"
#include "api/DAVFileServiceMethodType.h"
#include "api/DAVPropertyTypes.h"
#include "api/DeviceSpec.h"
#include "api/DeviceType.h"
#include "api/ServiceSpec.h"
#include "api/ServiceType.h"
#include "api/VXErrorCode.h"
#include "api/VXException.h"
#include "core/ConnectionState.h"
#include "core/DAVFileServiceMethodType.h"
#include "core/ErrorCode.h"
#include "core/VXCoreException.h"
#include "core/VXDAVPropertyTypes.h"
#include "core/VXDeviceSpec.h"
#include "core/VXServiceSpec.h"
#include "runtime/Exception.h"
#include "runtime/Ref.h"

namespace Vixora::Foundation {

// Conversions are pure: they catch nothing. Enumerations convert by number through tables; a
// value outside a table takes the table's fallback. Record conversions read the core record
// through its handle, so a null record raises the runtime's null-reference exception.
class Converter {
public:
    // Failures. Codes 1 to 13 keep their number in both directions; anything else becomes 0.
    static VXErrorCode Convert(Core::ErrorCode code);
    static Core::ErrorCode Convert(VXErrorCode code);
    static VXException Convert(const Core::VXCoreException& e);
    static VXException Convert(const vxrt::Exception& e);  // code 0
    static Core::VXCoreException Convert(VXException e);

    // Records, core to native only.
    static ServiceSpec Convert(const vxrt::Ref<Core::VXServiceSpec>& spec);
    static DeviceSpec Convert(const vxrt::Ref<Core::VXDeviceSpec>& spec);
    // The same into a default-constructed record, such as an array's slot, which is filled in
    // place instead of being assigned a converted copy.
    static void Convert(const vxrt::Ref<Core::VXServiceSpec>& spec, ServiceSpec& into);
    static void Convert(const vxrt::Ref<Core::VXDeviceSpec>& spec, DeviceSpec& into);

    // Device types: 0 to 4 keep their number, anything else becomes 0.
    static DeviceType Convert(Core::VXDeviceSpec::DeviceType type);
    static Core::VXDeviceSpec::DeviceType Convert(DeviceType type);
    // Service types: core 0..4 are native 1..5; core 5 and anything else native 0; native 0
    // and anything outside 1..5 core 5.
    static ServiceType Convert(Core::VXServiceSpec::ServiceType type);
    static Core::VXServiceSpec::ServiceType Convert(ServiceType type);
    // Connection states, core to native only: 1 to 1, 2 to 0, 4 to 2, anything else 3.
    static ConnectionState Convert(Core::ConnectionState state);
    // DAV property types: 0 to 21 keep their number, anything else becomes 0.
    static DAVPropertyTypes Convert(Core::VXDAVPropertyTypes type);
    static Core::VXDAVPropertyTypes Convert(DAVPropertyTypes type);
    // DAV method types: 0 to 12 keep their number, anything else becomes 0.
    static DAVFileServiceMethodType Convert(Core::DAVFileServiceMethodType type);
    static Core::DAVFileServiceMethodType Convert(DAVFileServiceMethodType type);
};

}  // namespace Vixora::Foundation
