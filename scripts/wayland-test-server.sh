#!/usr/bin/env bash
# A private Wayland compositor for the checks that need a real Wayland session: weston with its
# headless back end (no screen, no rendering), in a runtime folder of its own and on a socket
# named after this shell, so that two runs at once never share one.
#
# Source this file, then call `zeb_wayland_server_start FOLDER`; it exports XDG_RUNTIME_DIR,
# WAYLAND_DISPLAY and QT_QPA_PLATFORM=wayland and sets ZEB_WESTON_PID, and returns non-zero when
# weston is missing or its socket does not appear within 20 s (its log is FOLDER/weston.log).
# `zeb_wayland_server_stop` ends it. As root, Qt WebEngine refuses to start without its sandbox
# switched off, so that is done too (only for root, never for ordinary users).

zeb_wayland_server_start() {
    local folder=${1:?usage: zeb_wayland_server_start FOLDER}
    local runtime="$folder/runtime" socket="zeb-wl-$$"
    ZEB_WESTON_PID=""
    command -v weston >/dev/null 2>&1 || return 1
    mkdir -p "$runtime" && chmod 700 "$runtime" || return 1
    XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket="$socket" \
        --width=1280 --height=1024 --no-config --idle-time=0 \
        --log="$folder/weston.log" >/dev/null 2>&1 &
    ZEB_WESTON_PID=$!
    for _ in $(seq 200); do
        [ -S "$runtime/$socket" ] && break
        kill -0 "$ZEB_WESTON_PID" 2>/dev/null || return 1
        sleep 0.1
    done
    [ -S "$runtime/$socket" ] || return 1
    export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland
    [ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
    return 0
}

zeb_wayland_server_stop() {
    [ -n "${ZEB_WESTON_PID:-}" ] && kill "$ZEB_WESTON_PID" 2>/dev/null
    [ -n "${ZEB_WESTON_PID:-}" ] && wait "$ZEB_WESTON_PID" 2>/dev/null
    ZEB_WESTON_PID=""
    return 0
}
