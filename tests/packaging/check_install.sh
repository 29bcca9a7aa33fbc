#!/usr/bin/env bash
# Installs the build into a temporary prefix as a user's package manager would, then checks
# the installed desktop files with the desktop's own tools: the menu entry and the AppStream
# metadata validate, and in a fresh home the file manager's MIME lookup sends record files to
# ZEB Manager. Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "${2:-$(dirname "$0")/../..}" && pwd)
work=$(mktemp -d)
program_pid=""
# shellcheck disable=SC1091
source "$source_dir/scripts/x-test-server.sh"
cleanup() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null
  zeb_x_server_stop
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

app=org.zebmanager.ZebManager
desktop=$prefix/share/applications/$app.desktop
for f in "$desktop" "$prefix/share/metainfo/$app.metainfo.xml" \
         "$prefix/share/mime/packages/zeb-manager-cpd.xml" \
         "$prefix/share/icons/hicolor/scalable/apps/zeb-manager.svg" \
         "$prefix/share/icons/hicolor/48x48/apps/zeb-manager.png" \
         "$prefix/share/zeb-manager/zeb_lang.ini" "$prefix/share/zeb-manager/map.html" \
         "$prefix/share/zeb-manager/leaflet/leaflet.js" \
         "$prefix/bin/zeb-manager" "$prefix/bin/zeb-cpd" "$prefix/bin/zeb-cpdgen"; do
  [ -e "$f" ] || { echo "not installed: ${f#$prefix/}"; exit 1; }
done

desktop-file-validate "$desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml" >/dev/null

# A fresh home whose data folders are the prefix's: the MIME database and the desktop database
# built from what was installed, as a desktop session would see them.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_DATA_DIRS=$prefix/share:/usr/share
# As a GNOME session asks (through gio, the file manager's own lookup).
export XDG_CURRENT_DESKTOP=GNOME
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
update-mime-database "$prefix/share/mime"
update-desktop-database "$prefix/share/applications"
sample=$work/C_250614-083005.cpd
"$prefix/bin/zeb-cpdgen" "$sample" --groups 2 --rate 5 >/dev/null
type=$(xdg-mime query filetype "$sample")
[ "$type" = application/x-zeb-cpd ] || { echo "record file type: '$type'"; exit 1; }
# The magic alone, for a recording whose name lost its suffix.
cp "$sample" "$work/nosuffix"
type=$(xdg-mime query filetype "$work/nosuffix")
[ "$type" = application/x-zeb-cpd ] || { echo "record file type by content: '$type'"; exit 1; }
default=$(xdg-mime query default application/x-zeb-cpd)
[ "$default" = "$app.desktop" ] || { echo "default application: '$default'"; exit 1; }
echo "installed files validate; record files open with $default"

# The installed program, started on a recording as a double-click in the file manager does.
zeb_x_server_start "$work" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
# In a sanitizer build, Qt WebEngine's own (uninstrumented) library frees a page with a
# mismatched sized delete when the map pane goes; that one check is its fault, not ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}new_delete_type_mismatch=0"
# No GPS: the map stays hidden, so only a playing picture changes the screen.
recording=$work/C_250614-090000.cpd
"$prefix/bin/zeb-cpdgen" "$recording" --groups 8 --rate 15 --no-gps >/dev/null
(cd "$work" && exec strace -f -qq -e trace=open,openat,execve -o "$work/files.log" \
   "$prefix/bin/zeb-manager" "$recording" >"$work/program.log" 2>&1) &
program_pid=$!
win=$(timeout 60 xdotool search --sync --onlyvisible --name '^ZEB Manager$' 2>/dev/null | head -1)
[ -n "$win" ] || { echo "the installed program showed no window"; cat "$work/program.log"; exit 1; }
sleep 3  # the G-sensor dialog, then play
xwd -root -silent >"$work/a.xwd"
sleep 1
xwd -root -silent >"$work/b.xwd"
if cmp -s "$work/a.xwd" "$work/b.xwd"; then
  echo "the installed program's picture did not move: it does not play"; exit 1
fi
xdotool mousemove --window "$win" 990 31 click 1  # EXIT at (981, 20), 19 x 23
status=""
for _ in $(seq 150); do
  if ! kill -0 "$program_pid" 2>/dev/null; then
    status=0
    wait "$program_pid" || status=$?
    program_pid=""
    break
  fi
  sleep 0.1
done
[ "$status" = 0 ] || { echo "the installed program ended with status '${status:-still running}'"; tail -40 "$work/program.log"; exit 1; }
if grep -E "\"($source_dir|$build)/" "$work/files.log" | grep -v ENOENT | head -3 | grep .; then
  echo "the installed program opened files of the source or build tree"; exit 1
fi
echo "the installed program played $recording and ended cleanly on EXIT"
