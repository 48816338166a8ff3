#!/usr/bin/env bash
# Starts and stops Apache httpd with mod_dav as a WebDAV server on a loopback port, with a
# temporary ServerRoot of its own: for interop tests and benchmarks.
# Usage: tools/apache-dav.sh start DIR PORT [USER PASSWORD]
#          serves DIR/share at http://127.0.0.1:PORT/dav/ (PORT 0: a free port is picked); with
#          USER and PASSWORD, only to them (Digest, MD5, realm "dav"). Prints the URL.
#        tools/apache-dav.sh stop DIR
#          stops the server started in DIR and waits for it to end.
# Every wait is bounded (10 s); a server that does not come up is stopped and reported.
set -euo pipefail

modules=/usr/lib/apache2/modules
cmd="${1:-}"
dir="${2:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || {
    echo "usage: $0 start DIR PORT [USER PASSWORD] | stop DIR" >&2
    exit 2
}

listening() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

stop() {
    local pidfile="$dir/httpd.pid"
    [ -f "$pidfile" ] || return 0
    local pid
    pid="$(cat "$pidfile")"
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    rm -f "$pidfile"
}

case "$cmd" in
start)
    port="${3:?a port (0: any free one) is needed}"
    user="${4:-}"
    password="${5:-}"
    command -v apache2 >/dev/null || {
        echo "apache-dav: apache2 is not installed (tools/install-deps.sh test)" >&2
        exit 1
    }
    dir="$(mkdir -p "$dir" && cd "$dir" && pwd)"
    mkdir -p "$dir/share" "$dir/lock" "$dir/run"
    auth="Require all granted"
    if [ -n "$user" ]; then
        hash="$(printf '%s' "$user:dav:$password" | md5sum | cut -d' ' -f1)"
        echo "$user:dav:$hash" >"$dir/htdigest"
        auth="AuthType Digest
        AuthName dav
        AuthDigestProvider file
        AuthUserFile $dir/htdigest
        Require valid-user"
    fi
    run_as=""
    if [ "$(id -u)" -eq 0 ]; then
        # Apache will not serve as root: its children run as www-data and own the share.
        run_as="User www-data
Group www-data"
        chown -R www-data:www-data "$dir/share" "$dir/lock" "$dir/run"
        chmod 755 "$dir"
    fi
    for attempt in 1 2 3 4 5; do
        p="$port"
        [ "$p" = 0 ] && p=$((20000 + RANDOM % 40000))
        cat >"$dir/httpd.conf" <<CONF
ServerRoot $dir
ServerName 127.0.0.1
PidFile $dir/httpd.pid
DefaultRuntimeDir $dir/run
Mutex file:$dir/run default
Listen 127.0.0.1:$p
ErrorLog $dir/error.log
LogLevel warn
$run_as
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule authz_user_module $modules/mod_authz_user.so
LoadModule authn_core_module $modules/mod_authn_core.so
LoadModule authn_file_module $modules/mod_authn_file.so
LoadModule auth_digest_module $modules/mod_auth_digest.so
LoadModule alias_module $modules/mod_alias.so
LoadModule dav_module $modules/mod_dav.so
LoadModule dav_fs_module $modules/mod_dav_fs.so
DAVLockDB $dir/lock/DAVLock
Timeout 30
<Directory />
    AllowOverride None
    Require all denied
</Directory>
Alias /dav $dir/share
<Directory $dir/share>
    DAV On
    Options None
    AllowOverride None
    $auth
</Directory>
CONF
        if apache2 -f "$dir/httpd.conf" -k start 2>>"$dir/error.log"; then
            for _ in $(seq 100); do
                if listening "$p"; then
                    echo "http://127.0.0.1:$p/dav/"
                    exit 0
                fi
                sleep 0.1
            done
        fi
        stop
        [ "$port" = 0 ] || break
    done
    echo "apache-dav: the server did not start; $dir/error.log says:" >&2
    tail -n 20 "$dir/error.log" >&2 || true
    exit 1
    ;;
stop) stop ;;
*)
    echo "usage: $0 start DIR PORT [USER PASSWORD] | stop DIR" >&2
    exit 2
    ;;
esac
