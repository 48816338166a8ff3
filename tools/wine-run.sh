#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly and without a window: the emulator of the Windows
# x86-64 build's tests. Usage: tools/wine-run.sh WINE64 PREFIX PROGRAM [ARGS...]
#
# The first run makes the prefix (wineboot, a few seconds) under a lock, so that tests started
# side by side neither race to make it nor run in a half-made one. Mono and Gecko are switched
# off: nothing here needs them, and Wine would otherwise offer to install them.
set -euo pipefail

wine="$1"
export WINEPREFIX="$2"
shift 2
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

ready="$WINEPREFIX.ready"
if [ ! -f "$ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$ready" ]; then
            "$wine" wineboot --init >"$WINEPREFIX.log" 2>&1 ||
                { cat "$WINEPREFIX.log" >&2; exit 1; }
            touch "$ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
