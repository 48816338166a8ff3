// Runs one DAV request on a served file service and answers with plain values.
#pragma once

#include "core/IDAVFileService.h"
#include "refcore/DAVRecords.h"

namespace Vixora::RefCore {

class DAVRequestHandler {
public:
    // Every kind but CopyRemote, which the serving device runs itself. Failures of the service
    // come back in the response: a VXCoreException with its code and message, any other
    // exception with code 0 (Unknown) and its message. A stream that the service returns becomes
    // the response's body, read as the client pulls it and closed once when the transfer ends;
    // an upload's body is handed to it as a stream that is closed once after the call; resources
    // and properties it returns are disposed once copied.
    static DAVResponse Handle(Core::IDAVFileService& service, const DAVRequest& request);
    // A response that carries the failure being handled (call only inside a catch block).
    static DAVResponse FailureOfCurrentException();
};

}  // namespace Vixora::RefCore
