# What the vxhost scripts share, sourced after they set:
#   script   the name their messages start with
#   vxhost   the program as an array (after its emulator when there is one)
#   work     their temporary folder; the last command's output goes to $work/out and $work/err
#   logs     (optional) more files of $work shown when the script fails
# The script's own cleanup trap kills $server (see start_share) and removes $work.

fail() {
    echo "$script: $*" >&2
    local f
    for f in out err ${logs:-}; do
        [ -f "$work/$f" ] && { echo "--- $f" >&2; cat "$work/$f" >&2; }
    done
    exit 1
}

# expect CODE ARGS...: runs `vxhost ARGS...` (bounded to $expect_seconds, 60 by default) and
# checks its exit code.
expect() {
    local want="$1" got
    shift
    set +e
    timeout "${expect_seconds:-60}" "${vxhost[@]}" "$@" >"$work/out" 2>"$work/err"
    got=$?
    set -e
    [ "$got" -eq "$want" ] || fail "vxhost $*: exit code $got, expected $want"
}

# says FILE TEXT: FILE of $work (out or err of the last command) holds TEXT.
says() {
    grep -qF -- "$2" "$work/$1" || fail "expected '$2' in the $1 of the last command"
}

# start_share ARGS...: runs `vxhost share ARGS...` in the background, its output in
# $work/server.out and $work/server.err, until it says it serves (10 s at most). Sets $server to
# its process and $url to the URL it serves at.
start_share() {
    "${vxhost[@]}" share "$@" >"$work/server.out" 2>"$work/server.err" &
    server=$!
    local _
    for _ in $(seq 100); do
        grep -q 'serving' "$work/server.out" && break
        kill -0 "$server" 2>/dev/null || fail "share ended before serving"
        sleep 0.1
    done
    grep -q 'serving' "$work/server.out" || fail "share did not serve within 10 s"
    url="$(sed -n 's/.* at \(https\{0,1\}:[^ ]*\) .*/\1/p' "$work/server.out")"
}

# stop_share: interrupts $server and checks that it ends with exit 0.
stop_share() {
    kill -INT "$server"
    set +e
    wait "$server"
    local rc=$?
    set -e
    server=""
    [ "$rc" -eq 0 ] || fail "share: exit $rc after the interrupt"
}
