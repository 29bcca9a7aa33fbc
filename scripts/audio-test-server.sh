#!/usr/bin/env bash
# A private PulseAudio server for the real-device sound test: one 8000 Hz mono s16le null sink
# ("null", its monitor "null.monitor"), reached through its own socket in its own runtime
# folder, so that it never meets a user's session server.
#
# Source this file, then call zeb_audio_server_start before the tests and zeb_audio_server_stop
# at exit. zeb_audio_server_start FOLDER starts the server in that folder instead of a new one:
# after the first server there has ended, the new one listens on the same socket (a restart). When a server starts, PULSE_SERVER and ZEB_AUDIO_SERVER=1 are exported; when it
# cannot start, nothing is exported, a note is printed and the caller carries on (the sound
# test then takes its no-server path). Neither function ever fails.

zeb_audio_server_start() {
    ZEB_AUDIO_DIR=""
    ZEB_AUDIO_PID=""
    if ! command -v pulseaudio >/dev/null 2>&1 || ! command -v pactl >/dev/null 2>&1; then
        echo "== sound: no pulseaudio/pactl; the sound test runs without a server"
        return 0
    fi
    if [ -n "${1:-}" ]; then
        ZEB_AUDIO_DIR=$1
        mkdir -p "$ZEB_AUDIO_DIR" || {
            ZEB_AUDIO_DIR=""
            return 0
        }
    else
        ZEB_AUDIO_DIR=$(mktemp -d "${TMPDIR:-/tmp}/zeb-pulse.XXXXXX") || {
            ZEB_AUDIO_DIR=""
            return 0
        }
    fi
    chmod 700 "$ZEB_AUDIO_DIR"
    mkdir -p "$ZEB_AUDIO_DIR/home" "$ZEB_AUDIO_DIR/runtime" "$ZEB_AUDIO_DIR/state"
    local socket="$ZEB_AUDIO_DIR/runtime/native"
    # As root, pulseaudio needs --system=false to run as a per-user daemon; HOME, the runtime
    # and state paths point into our folder so that no cookie or socket of a session is used.
    # --disallow-exit: a test client cannot end it; --exit-idle-time=-1: it waits while idle.
    (
        export HOME="$ZEB_AUDIO_DIR/home" XDG_RUNTIME_DIR="$ZEB_AUDIO_DIR/runtime"
        export XDG_CONFIG_HOME="$ZEB_AUDIO_DIR/home" PULSE_RUNTIME_PATH="$ZEB_AUDIO_DIR/runtime"
        export PULSE_STATE_PATH="$ZEB_AUDIO_DIR/state"
        unset PULSE_SERVER
        pulseaudio -D --system=false -n --exit-idle-time=-1 --disallow-exit \
            --realtime=false --high-priority=false --use-pid-file=yes \
            --log-target="file:$ZEB_AUDIO_DIR/pulseaudio.log" \
            --load="module-null-sink sink_name=null rate=8000 channels=1 format=s16le" \
            --load="module-native-protocol-unix auth-anonymous=1 socket=$socket"
    ) >/dev/null 2>&1 || true
    local i
    for i in $(seq 1 50); do
        if PULSE_SERVER="unix:$socket" timeout 5 pactl info >/dev/null 2>&1; then
            ZEB_AUDIO_PID=$(cat "$ZEB_AUDIO_DIR/runtime/pid" 2>/dev/null || true)
            export PULSE_SERVER="unix:$socket"
            export ZEB_AUDIO_SERVER=1
            echo "== sound: private PulseAudio server at $PULSE_SERVER (pid ${ZEB_AUDIO_PID:-?})"
            return 0
        fi
        sleep 0.2
    done
    echo "== sound: pulseaudio did not start; the sound test runs without a server"
    if [ -f "$ZEB_AUDIO_DIR/pulseaudio.log" ]; then tail -n 5 "$ZEB_AUDIO_DIR/pulseaudio.log"; fi
    zeb_audio_server_stop
    return 0
}

zeb_audio_server_stop() {
    local pid="${ZEB_AUDIO_PID:-}"
    if [ -z "$pid" ] && [ -n "${ZEB_AUDIO_DIR:-}" ]; then
        pid=$(cat "$ZEB_AUDIO_DIR/runtime/pid" 2>/dev/null || true)
    fi
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        local i
        for i in $(seq 1 25); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.2
        done
    fi
    if [ -n "${ZEB_AUDIO_DIR:-}" ]; then rm -rf "$ZEB_AUDIO_DIR"; fi
    ZEB_AUDIO_DIR=""
    ZEB_AUDIO_PID=""
    if [ "${ZEB_AUDIO_SERVER:-}" = 1 ]; then unset PULSE_SERVER ZEB_AUDIO_SERVER; fi
    return 0
}
