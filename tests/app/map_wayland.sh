#!/usr/bin/env bash
# Runs the map placement check of the app tests on a native Wayland session: a private headless
# weston (scripts/wayland-test-server.sh). Without weston, or when it does not start, the check
# is skipped (exit 77) and says why.
#
# usage: tests/app/map_wayland.sh TEST_APP
set -uo pipefail
test_app=${1:?usage: map_wayland.sh TEST_APP}
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/wayland-test-server.sh"

work=$(mktemp -d)
cleanup() {
    zeb_wayland_server_stop
    rm -rf "$work"
}
trap cleanup EXIT

if ! zeb_wayland_server_start "$work"; then
    echo "SKIPPED: no headless Wayland compositor: weston is missing or did not start" \
        "(scripts/install-deps.sh installs it)"
    [ -f "$work/weston.log" ] && tail -n 5 "$work/weston.log"
    exit 77
fi
# Under the address sanitizer the Wayland client library and the GL driver it loads keep some
# allocations to the end of the process; the leak check of this code is the run without Wayland.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# The check must have run: a filter that matches nothing would pass without running anything.
"$test_app" --gtest_filter='VideoView.TheMapSitsOverTheViewsMapPlaceAndFollowsTheFrame' \
    2>&1 | tee "$work/test.log"
status=${PIPESTATUS[0]}
[ "$status" = 0 ] || exit "$status"
grep -q '^\[  PASSED  \] 1 test' "$work/test.log" || {
    echo "FAILED: the map placement check did not run"
    exit 1
}
