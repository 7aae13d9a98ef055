#!/usr/bin/env bash
# Fuzzes libKestrel for SECONDS per target: the container decoder and the frame
# ring reader, built with clang, libFuzzer and AddressSanitizer in $FUZZ_BUILD
# (default build-fuzz). The corpus starts from the frames the decoder tests
# use. Exits non-zero on a finding; its input is kept under findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz-plugin.sh SECONDS}
build=${FUZZ_BUILD:-$PWD/build-fuzz}

CC=clang CXX=clang++ cmake -S tests/plugin/fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

rm -rf "$build/seeds"
"$build/kestrel_seed_corpus" "$build/seeds"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in decoder ring; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  echo "fuzz-plugin: $target for ${seconds}s"
  # The grown corpus first (new inputs go there), the seeds beside it.
  "$build/kestrel_${target}_fuzz" -max_total_time="$seconds" -timeout=10 -close_fd_mask=1 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$build/seeds/$target"
done
echo "fuzz-plugin: no finding"
