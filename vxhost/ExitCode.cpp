// The mapping of the library's error codes to vxhost's exit codes.
#include "vxhost/ExitCode.h"

#include <utility>

namespace Vixora::VXHost {

namespace {

// Error codes missing from this table fall through to ExitCode::Failed. AuthenticationFailed
// shares AccessDenied and Timeout shares Unreachable, so scripts cannot tell those pairs apart by
// exit code.
constexpr std::pair<VXErrorCode, ExitCode> kExitCodes[] = {
    {VXErrorCode::InvalidArgument, ExitCode::Usage},
    {VXErrorCode::NotFound, ExitCode::NotFound},
    {VXErrorCode::AlreadyExists, ExitCode::Exists},
    {VXErrorCode::AccessDenied, ExitCode::AccessDenied},
    {VXErrorCode::AuthenticationFailed, ExitCode::AccessDenied},
    {VXErrorCode::IOError, ExitCode::IOError},
    {VXErrorCode::DeviceUnreachable, ExitCode::Unreachable},
    {VXErrorCode::Timeout, ExitCode::Unreachable},
};

}  // namespace

ExitCode ExitCodeFor(VXErrorCode code) {
    // A linear scan where the first matching row wins, so a duplicated error code would take its
    // earlier row.
    for (const auto& [error, exit] : kExitCodes) {
        if (error == code) {
            return exit;
        }
    }
    return ExitCode::Failed;
}

}  // namespace Vixora::VXHost
