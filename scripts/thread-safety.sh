#!/usr/bin/env bash
# Builds the program, libKestrel and the benchmarks with clang's thread-safety
# analysis as errors: every GUARDED_BY field read or written without its lock, a
# REQUIRES function called without it, a lock left held or taken against the
# declared order (ACQUIRED_BEFORE/AFTER, checked by -Wthread-safety-beta) fails
# the build. The unit tests stay out: they take and give the tree lock by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-thread-safety}
flags="-Wthread-safety -Wthread-safety-beta -Werror=thread-safety -Werror=thread-safety-beta"

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="$flags" -DOMBREL_BUILD_TESTS=OFF -DOMBREL_BUILD_BENCH=ON \
  -DOMBREL_BUILD_PLUGIN=ON >/dev/null
cmake --build "$dir" -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))"
echo "thread-safety build passed"
