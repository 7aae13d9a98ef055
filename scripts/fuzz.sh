#!/usr/bin/env bash
# Builds and runs every fuzz target of the project for SECONDS each:
# - the protocol header parser, the endpoints' request framing and the project
#   files a client can send (archives, the tree, filter.xml, meta.xml, records, OCR fonts) and the
#   commands' list texts, the visualization's requests and what the web
#   server reads of them itself, the web login's Authorization header, built in a
#   clang tree of the whole program with libFuzzer, AddressSanitizer and
#   UndefinedBehaviorSanitizer ($FUZZ_TREE_BUILD, default build-fuzz-tree),
#   seeded by scripts/fuzz-seeds.py;
# - libKestrel's two targets (scripts/fuzz-plugin.sh);
# - the environment loader's target, when there is one (scripts/fuzz-env.sh).
# Every target runs even after a finding; the exit status is non-zero when any
# of them found something. Findings are kept under <build>/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz.sh SECONDS}
tree=${FUZZ_TREE_BUILD:-$PWD/build-fuzz-tree}
jobs=${FUZZ_JOBS:-8}
failed=()

CC=clang CXX=clang++ cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOMBREL_SANITIZE=address,undefined -DOMBREL_FUZZ=ON -DOMBREL_BUILD_TESTS=OFF \
  -DOMBREL_BUILD_BENCH=OFF -DOMBREL_BUILD_PLUGIN=OFF >/dev/null
cmake --build "$tree" -j"$jobs" --target tavo_header_fuzz tcp_framing_fuzz project_files_fuzz \
  project_tree_fuzz text_parsers_fuzz visualization_requests_fuzz web_requests_fuzz \
  digest_authorization_fuzz

rm -rf "$tree/seeds"
python3 scripts/fuzz-seeds.py "$tree/seeds"
cp -r tests/evaluation/fuzz/seeds "$tree/seeds/parsers"
cp -r tests/visualization/fuzz/seeds "$tree/seeds/visualization"
cp -r tests/platform/serializer/fuzz/seeds/. "$tree/seeds/tree"
cp -r tests/web/fuzz/seeds "$tree/seeds/digest"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for pair in tavo_header_fuzz:header tcp_framing_fuzz:framing project_files_fuzz:project \
  project_tree_fuzz:tree text_parsers_fuzz:parsers visualization_requests_fuzz:visualization \
  web_requests_fuzz:visualization digest_authorization_fuzz:digest; do
  target=${pair%%:*}
  seeds=$tree/seeds/${pair#*:}
  corpus=$tree/corpus/$target
  findings=$tree/findings/$target
  mkdir -p "$corpus" "$findings"
  echo "fuzz: $target for ${seconds}s"
  # The grown corpus first (new inputs go there), the seeds beside it.
  if ! "$tree/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -close_fd_mask=1 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds"; then
    failed+=("$target")
  fi
done

scripts/fuzz-plugin.sh "$seconds" || failed+=("libKestrel (fuzz-plugin.sh)")
if [[ -f tests/environment/fuzz/env_loader_fuzz.cpp && -f scripts/fuzz-env.sh ]]; then
  bash scripts/fuzz-env.sh "$seconds" || failed+=("environment loader (fuzz-env.sh)")
fi

if ((${#failed[@]})); then
  echo "fuzz: findings in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: no finding"
