#!/usr/bin/env bash
# Installs the build into a temporary prefix as a user's package manager would, then checks
# the installed desktop files with the desktop's own tools: the menu entry and the AppStream
# metadata validate, and in a fresh home the file manager's MIME lookup sends record files to
# ZEB Manager. Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
