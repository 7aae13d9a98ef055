#!/usr/bin/env bash
# Installs the Debian packages one of the two sets needs; does nothing when all are
# present. Checks afterwards that unprivileged user namespaces work (the sandbox
# of the device, and the tests, run in them).
#
#   scripts/install-deps.sh [run|test]   install the set (default: test)
#   scripts/install-deps.sh --list SET   print the set, one package a line; install nothing
#
#   run   building `core` and starting it in its sandbox (./run.sh)
#   test  run, plus what the tests, the benchmarks and CI add (./test.sh, .ci/run)
set -euo pipefail

# Building core: compiler, build tools and the libraries it links; flatc for the
# visualization messages. Running it: unshare and nsenter (sandbox.sh), ip, socat
# (run.sh's port forwarders).
run_packages=(
  cmake ninja-build g++ pkg-config flatbuffers-compiler libflatbuffers-dev
  libboost-dev libboost-filesystem-dev libboost-system-dev libboost-thread-dev
  libboost-program-options-dev libboost-date-time-dev libboost-chrono-dev
  libtinyxml2-dev libexpat1-dev libarchive-dev libjpeg62-turbo-dev libcurl4-openssl-dev libsodium-dev
  libcivetweb-dev
  util-linux iproute2 socat
)
# Unit tests and benchmarks (GoogleTest, Google Benchmark); clang and its runtime for
# the thread-safety build, the sanitizers and libFuzzer; the process tests' peers and
# tools: pytest, pyftpdlib, the generated visualization client, djpeg, curl, nm and
# readelf, pgrep, headless Chromium; wrk for the web load bench; the package's
# tools (dpkg-shlibdeps for its Depends, systemd-analyze to check its unit).
test_only_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  python3 python3-pytest python3-pyftpdlib python3-flatbuffers
  libjpeg-turbo-progs curl binutils procps chromium wrk
  dpkg-dev systemd
)

set_of() {
  case "$1" in
    run) printf '%s\n' "${run_packages[@]}" ;;
    test) printf '%s\n' "${run_packages[@]}" "${test_only_packages[@]}" ;;
    *) echo "install-deps: unknown set '$1' (run or test)" >&2; exit 2 ;;
  esac
}

if [ "${1:-}" = --list ]; then
  set_of "${2:-test}"
  exit 0
fi
mapfile -t packages < <(set_of "${1:-test}")

userns_check() {
  if ! unshare --user --map-root-user --net true 2>/dev/null; then
    echo "install-deps: unprivileged user namespaces are not allowed here; the device's sandbox needs them." >&2
    echo "  Allow them, e.g.: sudo sysctl -w kernel.unprivileged_userns_clone=1 user.max_user_namespaces=15000" >&2
    echo "  (on Ubuntu 24.04 and later also: sudo sysctl -w kernel.apparmor_restrict_unprivileged_userns=0)," >&2
    echo "  or in a container start it with user namespaces permitted (e.g. docker --security-opt seccomp=unconfined)." >&2
    exit 1
  fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  userns_check
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: these packages are missing and this script is neither root nor has sudo:" >&2
    echo "  ${missing[*]}" >&2
    echo "  Install them as root (apt-get install ${missing[*]}), or run it as root." >&2
    exit 1
  fi
  sudo="sudo"
fi
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
userns_check
