#!/usr/bin/env bash
# Installs every Debian package the build and the tests need; does nothing when all are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libboost-dev libboost-filesystem-dev libboost-system-dev libboost-thread-dev
  libboost-program-options-dev libboost-date-time-dev libboost-chrono-dev
  libtinyxml2-dev libarchive-dev libjpeg62-turbo-dev libjpeg-turbo-progs
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 python3-pytest
  util-linux iproute2 procps binutils socat
  libcurl4-openssl-dev libsodium-dev python3-pyftpdlib
  flatbuffers-compiler libflatbuffers-dev python3-flatbuffers
  libcivetweb-dev curl chromium chromium-driver python3-selenium wrk
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
