#!/usr/bin/env bash
# Runs a command (the device) in its own user, mount and network namespace:
# throw-away folders over /var/opt and /media, a temporary folder of its own
# (TMPDIR=DIR/tmp), only loopback, and a stand-in over /sbin/reboot that records
# its calls. Nothing is left on the host.
#
#   scripts/sandbox.sh [--root DIR] [--no-card] [--pidfile F] [--wait-for F] -- COMMAND...
#
#   --root DIR     keep the sandbox's folders in DIR (default: a temporary folder,
#                  removed at the end); DIR/var/opt, DIR/media, DIR/reboot.log
#   --no-card      no /media/card (an SD card that is not mounted)
#   --card-size S  the card is a tmpfs of size S (as mount's size=, e.g. 100M), seen
#                  only inside the sandbox
#   --tmp-size S   the temporary folder DIR/tmp is a tmpfs of size S, seen only
#                  inside the sandbox
#   --pidfile F    write the command's pid (it is exec'd, so the pid stays) to F
#   --wait-for F   before starting the command, wait until F exists (lets a test
#                  give the namespace interfaces first; see --pidfile)
set -euo pipefail

root="" card=1 cardsize="" tmpsize="" pidfile="" waitfor="" stage=outer
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root="$2"; shift 2 ;;
    --no-card) card=0; shift ;;
    --card-size) cardsize="$2"; shift 2 ;;
    --tmp-size) tmpsize="$2"; shift 2 ;;
    --pidfile) pidfile="$2"; shift 2 ;;
    --wait-for) waitfor="$2"; shift 2 ;;
    --inner) stage=inner; shift ;;
    --) shift; break ;;
    *) echo "sandbox: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "sandbox: no command" >&2; exit 2; }

if [ "$stage" = outer ]; then
  own_root=0
  if [ -z "$root" ]; then root=$(mktemp -d /tmp/ombrel-sandbox.XXXXXX); own_root=1; fi
  mkdir -p "$root"
  root=$(cd "$root" && pwd)
  args=(--root "$root" --inner)
  [ "$card" = 0 ] && args+=(--no-card)
  [ -n "$cardsize" ] && args+=(--card-size "$cardsize")
  [ -n "$tmpsize" ] && args+=(--tmp-size "$tmpsize")
  [ -n "$pidfile" ] && args+=(--pidfile "$pidfile")
  [ -n "$waitfor" ] && args+=(--wait-for "$waitfor")
  status=0
  unshare --user --map-root-user --mount --net --fork --kill-child=SIGKILL \
    "$0" "${args[@]}" -- "$@" || status=$?
  if [ "$own_root" = 1 ]; then rm -rf "$root"; fi
  exit "$status"
fi

# Inside the namespaces from here on.
ip link set lo up
mkdir -p "$root/var/opt" "$root/media" "$root/bin" "$root/tmp"
[ "$card" = 1 ] && mkdir -p "$root/media/card"
mount --bind "$root/var/opt" /var/opt
mount --bind "$root/media" /media
if [ "$card" = 1 ] && [ -n "$cardsize" ]; then
  mount -t tmpfs -o "size=$cardsize" tmpfs /media/card
fi
if [ -n "$tmpsize" ]; then
  mount -t tmpfs -o "size=$tmpsize,mode=0700" tmpfs "$root/tmp"
fi
export TMPDIR="$root/tmp"

cat > "$root/bin/reboot" <<STUB
#!/bin/sh
echo "reboot \$*" >> "$root/reboot.log"
STUB
chmod +x "$root/bin/reboot"
if [ -e /sbin/reboot ] || [ -L /sbin/reboot ]; then
  mount --bind "$root/bin/reboot" /sbin/reboot
else
  # No reboot command on this machine: lay the stand-in over the folder.
  sbin=$(readlink -f /sbin)
  mkdir -p "$root/overlay/upper" "$root/overlay/work"
  cp "$root/bin/reboot" "$root/overlay/upper/reboot"
  mount -t overlay overlay -o "lowerdir=$sbin,upperdir=$root/overlay/upper,workdir=$root/overlay/work" "$sbin"
fi

[ -n "$pidfile" ] && echo $$ > "$pidfile"
if [ -n "$waitfor" ]; then
  while [ ! -e "$waitfor" ]; do sleep 0.05; done
fi
exec "$@"
