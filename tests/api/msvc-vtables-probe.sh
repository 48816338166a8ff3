#!/usr/bin/env bash
# Runs tools/check-msvc-vtables.sh on a copy of the public headers with one fault put in, so that
# the check is seen to catch it. Usage: tests/api/msvc-vtables-probe.sh CASE SOURCE-ROOT
#   plain_overloads  overload pairs declared in plain order, as the Itanium ABI wants them
#   swapped_slots    two operations of IVXService change places
#   extra_slot       IInfoService gains an operation after its last slot
#   missing_slot     IDAVResource loses its last operation
#   new_class        a new public interface with no rows in the table
#   new_template     a new public class template with no instantiation in the table
#   no_compiler      the clang++ to use does not exist
# Prints the check's report; succeeds only when the check failed. The test that runs a case
# matches the report against the message that the fault must produce.
set -euo pipefail

name="$1"
root="$(cd "$2" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tools"
cp -r "$root/api" "$root/platform" "$work/"
cp "$root/tools/msvc-vtables.txt" "$work/tools/"

case "$name" in
plain_overloads)
    cat >>"$work/platform/CallingConvention.h" <<'EOF'
#undef VX_VIRTUAL_OVERLOADS
#define VX_VIRTUAL_OVERLOADS(first, second) \
    VX_DETAIL_UNPAREN first;                \
    VX_DETAIL_UNPAREN second
EOF
    ;;
swapped_slots)
    sed -i -e '/ RequiresAuth()/{h;d}' -e '/ RequiresEncryption()/G' "$work/api/IVXService.h"
    ;;
extra_slot)
    sed -i '/ GetDeviceSpecification()/a\    virtual bool VX_STDCALL IsReachable() = 0;' \
        "$work/api/IInfoService.h"
    ;;
missing_slot)
    sed -i '/ GetUTCResponseTime()/d' "$work/api/IDAVResource.h"
    ;;
new_class)
    cat >"$work/api/IProbeListener.h" <<'EOF'
#pragma once
#include "platform/CallingConvention.h"
namespace Vixora {
class IProbeListener {
public:
    virtual void VX_STDCALL OnProbe() = 0;

protected:
    ~IProbeListener() = default;
};
}  // namespace Vixora
EOF
    ;;
new_template)
    cat >"$work/api/VXProbeList.h" <<'EOF'
#pragma once
namespace Vixora {
template <class T>
class VXProbeList {
public:
    virtual ~VXProbeList() = default;
    virtual T* First() const { return nullptr; }
};
}  // namespace Vixora
EOF
    ;;
no_compiler)
    export VX_MSVC_CXX="$work/no-such-clang++"
    ;;
*)
    echo "msvc-vtables-probe: unknown case '$name'" >&2
    exit 2
    ;;
esac

# The doctored copy must compile on its own terms, so a failure means the check saw the fault.
# The check takes the table from the copy too.
if bash "$root/tools/check-msvc-vtables.sh" "$work" 2>&1; then
    echo "msvc-vtables-probe: the check passed a copy with the fault '$name'"
    exit 1
fi
echo "msvc-vtables-probe: the check caught '$name'"
