#!/usr/bin/env bash
# Builds and runs the unit tests under AddressSanitizer + UndefinedBehaviorSanitizer,
# and the deep-tree process tests against its core on a 512 KiB stack, then the
# thread, channel and state-word tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMBREL_SANITIZE=address,undefined \
  -DOMBREL_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600
# The deepest trees against the sanitized core, on the 512 KiB stack a small
# board gives every thread; a report ends the core and fails the tests.
(
  ulimit -s 512
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    unshare --user --map-root-user --net --fork bash -c 'ip link set lo up && exec env OMBREL_BUILD="$0" \
      /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/commands/test_deep_trees.py' "$PWD/build-asan"
)
# OMBREL_DROP_TREES=1 (CI): a tree whose tests passed leaves the disk.
if [ "${OMBREL_DROP_TREES:-}" = 1 ]; then rm -rf build-asan; fi

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMBREL_SANITIZE=thread \
  -DOMBREL_BUILD_BENCH=OFF -DOMBREL_BUILD_PLUGIN=OFF >/dev/null
cmake --build build-tsan
# TSan's shadow layout wants the address space without high mmap randomisation.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  "${norandom[@]}" ctest --test-dir build-tsan --output-on-failure -j"$jobs" --timeout 600
if [ "${OMBREL_DROP_TREES:-}" = 1 ]; then rm -rf build-tsan; fi
