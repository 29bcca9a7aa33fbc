#!/usr/bin/env bash
# Installs everything ZEB Manager needs to build, run and test on Debian 12.
# A machine that already has every package installs nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev libxkbcommon-dev qt6-multimedia-dev qt6-webengine-dev libjs-leaflet
  libavcodec-dev libavutil-dev libavformat-dev libswresample-dev libswscale-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpulse-dev libxxhash-dev
  poppler-utils libxml2-utils gdal-bin pulseaudio pulseaudio-utils xvfb xauth ffmpeg chromium
  fonts-dejavu-core fonts-liberation
  desktop-file-utils appstream xdg-utils shared-mime-info libglib2.0-bin dpkg-dev
  imagemagick xdotool x11-utils x11-apps strace weston qt6-wayland
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
