#!/usr/bin/env bash
# A private X server for the scripts that run the program in a real window (the exit soak, the
# CPU benchmark, the installed-program check): Xvfb on the first free display from FIRST on.
#
# Source this file, then call `zeb_x_server_start FIRST LOG`; it exports DISPLAY and sets
# ZEB_X_PID, and returns non-zero when no server answers. `zeb_x_server_stop` ends it. As
# root, Qt WebEngine refuses to start without its sandbox switched off, so that is done too
# (only for root, never for ordinary users).

zeb_x_server_start() {
    local first=${1:-150} log=${2:-/dev/null} n
    ZEB_X_PID=""
    for n in $(seq "$first" $((first + 49))); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$log" 2>&1 &
        ZEB_X_PID=$!
        export DISPLAY=":$n"
        for _ in $(seq 50); do
            xdpyinfo >/dev/null 2>&1 && break 2
            sleep 0.1
        done
    done
    xdpyinfo >/dev/null 2>&1 || return 1
    [ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
    export QT_QPA_PLATFORM=xcb
    return 0
}

zeb_x_server_stop() {
    [ -n "${ZEB_X_PID:-}" ] && kill "$ZEB_X_PID" 2>/dev/null
    ZEB_X_PID=""
    return 0
}
