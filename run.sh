#!/usr/bin/env bash
# Installs what is missing, builds, and starts the device on its defaults in the
# sandbox. Its TCP ports are forwarded to 127.0.0.1 on the host, one socat per
# connection entering the sandbox's network namespace; nothing else, UDP
# broadcasts included, leaves it. Ctrl-C stops the device (SIGINT).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
build=${OMBREL_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target core

ports=(${OMBREL_PORTS:-32001 32005 8080})
root=$(mktemp -d /tmp/ombrel-run.XXXXXX)
forwarders=()
cleanup() {
  for p in "${forwarders[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
trap '' INT   # the device gets Ctrl-C itself and shuts down in order

scripts/sandbox.sh --root "$root" --pidfile "$root/core.pid" -- "$build/core" -ip 127.0.0.1 "$@" &
device=$!
for _ in $(seq 100); do [ -s "$root/core.pid" ] && break; sleep 0.05; done
pid=$(cat "$root/core.pid")
for port in "${ports[@]}"; do
  socat TCP-LISTEN:"$port",bind=127.0.0.1,reuseaddr,fork \
    EXEC:"nsenter -t $pid -U -n --preserve-credentials socat STDIO TCP\:127.0.0.1\:$port" &
  forwarders+=($!)
done
echo "Device running in the sandbox (pid $pid); TCP ports ${ports[*]} on 127.0.0.1. Ctrl-C stops it."
wait "$device" || true
