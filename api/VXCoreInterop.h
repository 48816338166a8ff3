// The whole native API of VXCoreInterop.
#pragma once

#include "api/ConnectionState.h"
#include "api/DAVFileServiceMethodType.h"
#include "api/DAVPropertyTypes.h"
#include "api/DeviceSpec.h"
#include "api/DeviceType.h"
#include "api/IDisposable.h"
#include "api/RegistrarHost.h"
#include "api/ServiceSpec.h"
#include "api/ServiceType.h"
#include "api/VXAllocator.h"
#include "api/VXArray.h"
#include "api/VXChar.h"
#include "api/VXErrorCode.h"
#include "api/VXException.h"
#include "api/VXString.h"
