// The exit codes of vxhost: each kind of failure has its own, so scripts can tell them apart.
#pragma once

#include "api/VXErrorCode.h"

namespace Vixora::VXHost {

enum class ExitCode : int {
    Ok = 0,
    Failed = 1,          // a step did not do what it should, or a failure of no other kind
    Usage = 2,           // the command line or a script line is malformed
    NotFound = 3,        // no such file, folder or device
    Exists = 4,          // the target exists and overwriting was not asked for
    AccessDenied = 5,    // refused: outside the share, protected, or wrong credentials
    IOError = 6,         // reading or writing a file or stream failed
    Unreachable = 7,     // the other device does not answer or was not seen
    LocalFileError = 8,  // a local file given on the command line cannot be read or written
};

// The exit code for a failure the library reported with `code`.
ExitCode ExitCodeFor(VXErrorCode code);

}  // namespace Vixora::VXHost
