#!/usr/bin/env bash
# Fuzzes the environment file loader (flash.xml and the exports) for SECONDS,
# built with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in $FUZZ_BUILD (default build-fuzz-env). The corpus starts from files that the
# program's own writer saves. Exits non-zero on a finding; its input is kept
# under findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz-env.sh SECONDS}
build=${FUZZ_BUILD:-$PWD/build-fuzz-env}

CC=clang CXX=clang++ cmake -S tests/environment/fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j8

rm -rf "$build/seeds"
mkdir -p "$build/seeds"
"$build/env_seed_corpus" "$build/seeds"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
corpus="$build/corpus"
findings="$build/findings"
mkdir -p "$corpus" "$findings"
echo "fuzz-env: loader for ${seconds}s"
# The grown corpus first (new inputs go there), the seeds beside it.
"$build/env_loader_fuzz" -max_total_time="$seconds" -timeout=10 -close_fd_mask=1 \
  -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$build/seeds"
echo "fuzz-env: no finding"
