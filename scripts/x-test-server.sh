#!/usr/bin/env bash
# A private X server for the scripts that run the program in a real window (the exit soak, the
# CPU benchmark, the installed-program check): Xvfb on a display it picks itself, so that two
# runs at once never take the same one.
#
# Source this file, then call `zeb_x_server_start FOLDER`; it exports DISPLAY and sets
# ZEB_X_PID, and returns non-zero when no server answers within 20 s (Xvfb's log is
# FOLDER/xvfb.log). `zeb_x_server_stop` ends it and waits until it has gone. As root, Qt WebEngine refuses to start without
# its sandbox switched off, so that is done too (only for root, never for ordinary users).

zeb_x_server_start() {
    local folder=${1:?usage: zeb_x_server_start FOLDER} number=""
    ZEB_X_PID=""
    : >"$folder/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" \
        >"$folder/xvfb.log" 2>&1 &
    ZEB_X_PID=$!
    for _ in $(seq 200); do
        number=$(tr -dc '0-9' <"$folder/display")
        [ -n "$number" ] && break
        kill -0 "$ZEB_X_PID" 2>/dev/null || return 1
        sleep 0.1
    done
    [ -n "$number" ] || return 1
    export DISPLAY=":$number"
    xdpyinfo >/dev/null 2>&1 || return 1
    [ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
    export QT_QPA_PLATFORM=xcb
    return 0
}

zeb_x_server_stop() {
    if [ -n "${ZEB_X_PID:-}" ]; then
        kill "$ZEB_X_PID" 2>/dev/null || true
        wait "$ZEB_X_PID" 2>/dev/null || true
    fi
    ZEB_X_PID=""
    return 0
}
