#!/usr/bin/env bash
# Installs what is missing, builds, and starts the device on its defaults in the
# sandbox. Its TCP ports are forwarded to 127.0.0.1 on the host, one socat per
# connection entering the sandbox's network namespace; nothing else, UDP
# broadcasts included, leaves it. Ctrl-C stops the device (SIGINT).
set -euo pipefail
cd "$(dirname "$0")"

usage() {
  cat <<'EOF'
Usage: ./run.sh [--help] [CORE ARGUMENTS...]

Installs the packages building and running the device needs (scripts/install-deps.sh run),
builds `core` and starts it with "-ip 127.0.0.1" and the arguments given in its sandbox
(scripts/sandbox.sh: own user, mount and network namespace, throw-away /var/opt and
/media/card, a recording stand-in for /sbin/reboot). Its TCP ports are forwarded to
127.0.0.1 on this machine; Ctrl-C stops the device, which shuts down in order.

Environment:
  OMBREL_BUILD   build folder (default: build)
  OMBREL_PORTS   TCP ports forwarded, blank-separated (default: "32001 32005 8080")
  OMBREL_SENSOR_SCRIPT  the scripted sensor's file (docs/protocol.md, "Sensor script")

Arguments for core: ./run.sh -h is this text; "./run.sh -- -h" shows core's own options.
EOF
}

case "${1:-}" in
  -h|--help|-help) usage; exit 0 ;;
  --) shift ;;
esac

ports=(${OMBREL_PORTS:-32001 32005 8080})
for port in "${ports[@]}"; do
  case "$port" in
    ''|*[!0-9]*) echo "run.sh: OMBREL_PORTS: '$port' is no port number" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh run

# A forwarder cannot listen on a port another program holds.
taken() { [ -n "$(ss -Htln "sport = :$1")" ]; }
for port in "${ports[@]}"; do
  if taken "$port"; then
    echo "run.sh: TCP port $port on this machine is taken by another program;" \
         "stop it or choose other ports with OMBREL_PORTS." >&2
    exit 1
  fi
done

build=${OMBREL_BUILD:-build}
# A fresh folder is configured for the program alone, so the run set of packages
# suffices; a folder that test.sh configured keeps its tests.
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -f "$build/CMakeCache.txt" ] || options+=(-DOMBREL_BUILD_TESTS=OFF -DOMBREL_BUILD_BENCH=OFF -DOMBREL_BUILD_PLUGIN=OFF)
cmake -S . -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build" --target core

root=$(mktemp -d /tmp/ombrel-run.XXXXXX)
forwarders=()
device="" pid=""
# The device is asked to shut down in order (SIGTERM) when run.sh ends before it.
cleanup() {
  for p in "${forwarders[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -n "$device" ] && kill -0 "$device" 2>/dev/null; then
    if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; else kill "$device" 2>/dev/null || true; fi
  fi
  for p in "${forwarders[@]}" $device; do wait "$p" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
trap '' INT   # the device gets Ctrl-C itself and shuts down in order

scripts/sandbox.sh --root "$root" --pidfile "$root/core.pid" -- "$build/core" -ip 127.0.0.1 "$@" &
device=$!
# core can end at once (its -h, an argument it refuses): that is said, with its code,
# and nothing is forwarded to a device that is not there.
ended() {
  local status=0
  wait "$device" || status=$?
  device=""
  echo "run.sh: core ended with exit code $status$1"
  exit "$status"
}
for _ in $(seq 200); do
  [ -s "$root/core.pid" ] && break
  kill -0 "$device" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$device" 2>/dev/null || ended " before the device was running."
if [ ! -s "$root/core.pid" ]; then
  echo "run.sh: the device did not start in its sandbox" >&2
  exit 1
fi
pid=$(cat "$root/core.pid")
# The device runs once it listens on one of the ports inside its sandbox: a core
# that refuses its arguments may still be there when its pid file is, but it ends
# before that.
inside() {
  grep -qE ":$(printf '%04X' "$1") [0-9A-F]+:[0-9A-F]+ 0A " "/proc/$pid/net/tcp" "/proc/$pid/net/tcp6" 2>/dev/null
}
for _ in $(seq 600); do
  for port in "${ports[@]}"; do inside "$port" && break 2; done
  kill -0 "$device" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$device" 2>/dev/null || ended " before the device was running."
for port in "${ports[@]}"; do
  socat TCP-LISTEN:"$port",bind=127.0.0.1,reuseaddr,fork \
    EXEC:"nsenter -t $pid -U -n --preserve-credentials socat STDIO TCP\:127.0.0.1\:$port" &
  forwarders+=($!)
done
# Each forwarder listens, or run.sh stops (a port taken since the check above).
for i in "${!ports[@]}"; do
  for _ in $(seq 100); do
    taken "${ports[$i]}" && break
    kill -0 "${forwarders[$i]}" 2>/dev/null || break
    sleep 0.02
  done
  if ! kill -0 "${forwarders[$i]}" 2>/dev/null || ! taken "${ports[$i]}"; then
    echo "run.sh: could not listen on TCP port ${ports[$i]} of 127.0.0.1; stopping the device." >&2
    exit 1
  fi
done
{ kill -0 "$pid" && kill -0 "$device"; } 2>/dev/null || ended " before the device was running."
echo "Device running in the sandbox (pid $pid); TCP ports ${ports[*]} on 127.0.0.1. Ctrl-C stops it."
ended "."
