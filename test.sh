#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests through
# CTest, then the process-level tests against the real `core` in its sandbox.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

build=${OMBREL_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBREL_BUILD_TESTS=ON -DOMBREL_SANITIZE= >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300

# Arguments go to pytest; one that names a test file or folder (or a test in
# one, FILE::NAME) runs in place of the whole of tests/.
where=(tests)
for arg in "$@"; do
  if [[ $arg != -* && -e ${arg%%::*} ]]; then where=(); fi
done

# pytest runs in a user and network namespace of its own, so that it may enter
# the device's sandbox and no test packet can leave the machine.
unshare --user --map-root-user --net --fork \
  bash -c 'ip link set lo up && exec env OMBREL_BUILD="$0" /usr/bin/python3 -m pytest -q -p no:cacheprovider "$@"' \
  "$(cd "$build" && pwd)" "${where[@]}" "$@"
