#!/usr/bin/env bash
# Builds the Debian package of the install layout (README, "Install and
# package") with CPack: the program and its pages under /opt/ombrel, libKestrel
# with its header and pkg-config file, and the systemd unit.
#
#   scripts/package.sh [--build DIR] [--out DIR]
#
#   --build DIR  build folder of this tree (default: build-package, configured
#                here without tests and benchmarks); it is brought up to date
#   --out DIR    folder the .deb goes to (default: the build folder)
#
# Prints the path of the package, ombrel_<version>-<revision>_<arch>.deb (the
# Debian revision is kept in cmake/OmbrelPackage.cmake).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build-package" out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "package: unknown option $1" >&2; exit 2 ;;
  esac
done
mkdir -p "$build"
build=$(cd "$build" && pwd)
out=$(mkdir -p "${out:-$build}" && cd "${out:-$build}" && pwd)

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOMBREL_BUILD_TESTS=OFF -DOMBREL_BUILD_BENCH=OFF >&2
fi
cmake --build "$build" -j"${OMBREL_JOBS:-4}" >&2
# CPack installs what the build made into a staging folder of its own and packs it.
(cd "$build" && cpack -G DEB -B "$out" >&2)
ls -t "$out"/*.deb | head -n 1
