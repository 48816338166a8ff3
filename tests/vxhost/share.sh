#!/usr/bin/env bash
# Runs each `vxhost share DIR COMMAND` on a temporary folder as a user would, and checks what it
# did to the folder, what it printed and its exit code, failing commands included.
set -euo pipefail
vxhost=("$@")  # the program, after its emulator when there is one
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
share="$work/share"
mkdir -p "$share/docs"
printf 'hello\n' >"$share/docs/a.txt"
cd "$work"

# expect CODE COMMAND...: runs `vxhost share $share COMMAND...` and checks its exit code.
expect() {
    local want="$1" got
    shift
    set +e
    "${vxhost[@]}" share "$share" "$@" >"$work/out" 2>"$work/err"
    got=$?
    set -e
    if [ "$got" -ne "$want" ]; then
        echo "vxhost share DIR $*: exit code $got, expected $want" >&2
        cat "$work/out" "$work/err" >&2
        exit 1
    fi
}
# says FILE TEXT: the output (out or err) contains TEXT.
says() {
    grep -qF -- "$2" "$work/$1" || {
        echo "expected '$2' in the $1 of the last command:" >&2
        cat "$work/out" "$work/err" >&2
        exit 1
    }
}

expect 0 ls /
says out 'docs/'
expect 0 ls / -R
says out 'a.txt'
expect 0 get /docs/a.txt local.txt
cmp -s local.txt "$share/docs/a.txt"
says err 'get /docs/a.txt'                  # the transfer's summary line
expect 0 put local.txt /up.txt
cmp -s local.txt "$share/up.txt"
expect 0 mkdir /new
test -d "$share/new"
expect 0 cp /up.txt /new/up.txt
expect 4 cp /up.txt /new/up.txt             # exists, no --force
says err 'cp failed'
expect 0 cp -f /up.txt /new/up.txt
expect 0 mv /new/up.txt /moved.txt
test -f "$share/moved.txt" && test ! -e "$share/new/up.txt"
expect 0 propset /moved.txt colour blue
expect 0 propget /moved.txt colour
says out 'colour = blue'
expect 3 propget /moved.txt size
expect 0 rm /new
test ! -e "$share/new"

# Failures each have their own exit code and say what failed.
expect 3 get /missing.txt gone.txt          # not found; nothing left behind locally
says err 'get failed'
test ! -e gone.txt && test ! -e gone.txt.part
expect 8 put "$work/no-such-local-file" /x  # a local file that cannot be read
says err 'no-such-local-file'
expect 2 frobnicate                         # no such command
expect 2 get                                # an argument missing
set +e
"${vxhost[@]}" share "$share" get /../../etc/passwd stolen >"$work/out" 2>"$work/err"
code=$?
set -e
[ "$code" -ne 0 ] && [ ! -e stolen ] || { echo "a path out of the share was not refused" >&2; exit 1; }

# A script on standard input: runs line by line, stops at the first failure with its code.
printf 'mkdir /s\n# a comment\nput local.txt "/s/with space.txt"\nls /s\n' |
    "${vxhost[@]}" share "$share" >"$work/out" 2>"$work/err"
says out 'with space.txt'
set +e
printf 'ls /\nget /missing.txt x\nmkdir /never\n' | "${vxhost[@]}" share "$share" >"$work/out" 2>"$work/err"
code=$?
set -e
[ "$code" -eq 3 ] || { echo "a failing script line answered $code, expected 3" >&2; exit 1; }
says err 'stopped at line 2'
test ! -e "$share/never"

# Help on each level, and a folder that does not exist.
"${vxhost[@]}" --help >"$work/out"
says out 'share'
"${vxhost[@]}" share --help >"$work/out"
says out 'propset'
"${vxhost[@]}" share "$share" get --help >"$work/out"
says out 'Download a file'
set +e
"${vxhost[@]}" share "$work/absent" ls >"$work/out" 2>"$work/err"
code=$?
set -e
[ "$code" -eq 2 ] || { echo "a missing folder answered $code, expected 2" >&2; exit 1; }
echo "vxhost share: every command did what it should"
