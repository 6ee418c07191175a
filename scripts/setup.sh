#!/usr/bin/env bash
# Installs the Debian packages this project needs. Quiet, and a no-op when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  nlohmann-json3-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libpng-dev libvorbis-dev libbox2d-dev
  libcurl4-openssl-dev ca-certificates libzip-dev libcpp-httplib-dev libsqlite3-dev openssl libpugixml-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libvpx-dev
  xvfb xauth sox python3 fonts-dejavu-core time
  libwebkit2gtk-4.1-dev ffmpeg
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  openjdk-17-jdk-headless
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
