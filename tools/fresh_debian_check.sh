#!/usr/bin/env bash
# Runs the README's two set-up commands as a newcomer would, on a fresh Debian 12
# root: made with mmdebstrap (git, cmake, g++, make and python3 on top of apt,
# nothing else), a clone of this repository's commit inside, each command run
# under chroot as root and timed. Everything goes under FOLDER (a new one made
# with mktemp when none is given): the root, and each command's log.
#
#   tools/fresh_debian_check.sh [--keep] [--commit REV] [FOLDER]
#
# --keep leaves the root in FOLDER/root (to look into a failure); otherwise it
# is removed at the end and only the logs stay. Needs root and mmdebstrap
# (apt-get install mmdebstrap); the root's apt reads this machine's sources, so
# it reaches the same registry, and trusts the certificates this machine trusts
# beyond Debian's (/usr/local/share/ca-certificates), so npm reaches its own.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
me=tools/fresh_debian_check.sh

keep=0
commit=HEAD
folder=""
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=1 ;;
    --commit) commit=${2:?--commit needs a revision}; shift ;;
    -*) echo "usage: $me [--keep] [--commit REV] [FOLDER]" >&2; exit 2 ;;
    *) folder=$1 ;;
  esac
  shift
done
if [ "$(id -u)" -ne 0 ]; then
  echo "$me: chroot and the bind mounts need root" >&2
  exit 2
fi
command -v mmdebstrap >/dev/null || { echo "$me: needs mmdebstrap (apt-get install mmdebstrap)" >&2; exit 2; }
commit=$(git -C "$repo" rev-parse --verify "$commit^{commit}")

if [ -z "$folder" ]; then
  folder=$(mktemp -d /tmp/join-curve-fresh.XXXXXX)
elif [ -e "$folder" ] && [ -n "$(ls -A "$folder")" ]; then
  echo "$me: $folder is not empty" >&2
  exit 2
fi
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
root=$folder/root

# This machine's apt sources, one-line and deb822 files alike.
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] && grep -q '^[^#]' "$file" && sources+=("$file")
done
[ ${#sources[@]} -gt 0 ] || { echo "$me: no apt sources in /etc/apt" >&2; exit 2; }

mounts=(proc sys dev dev/pts dev/shm)
bound=()
cleanup() {
  local status=$? pid mount
  set +e
  # What the commands left running in the root (a wine server, say) holds it.
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "${pid#/proc/}" 2>/dev/null
  done
  for ((i = ${#bound[@]} - 1; i >= 0; i--)); do
    mount=$root/${bound[i]}
    umount "$mount" 2>/dev/null || { sleep 1; umount "$mount"; } || umount --lazy "$mount" \
      || echo "$me: could not unmount $mount" >&2
  done
  if [ $keep -eq 0 ] && [ -d "$root" ]; then
    if findmnt -rno TARGET | grep -q "^$root/"; then
      echo "$me: $root still has mounts: left in place" >&2
    else
      rm -rf --one-file-system "$root"
    fi
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "== a fresh Debian 12 root in $root"
mmdebstrap --variant=apt --include=ca-certificates,git,cmake,g++,make,python3 \
  bookworm "$root" "${sources[@]}" >"$folder/mmdebstrap.log" 2>&1 \
  || { tail -20 "$folder/mmdebstrap.log" >&2; exit 1; }
if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  chroot "$root" update-ca-certificates >/dev/null
fi
for mount in "${mounts[@]}"; do
  mount --bind "/$mount" "$root/$mount"
  bound+=("$mount")
done

git clone --quiet "$repo" "$root/root/join-curve"
git -C "$root/root/join-curve" checkout --quiet --detach "$commit"
echo "== $(git -C "$repo" log -1 --format='%h %s' "$commit")"

# As a newcomer's shell would have it: root's home and path, no locale, no display.
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /root/join-curve && $1"
}
report=()
for command in "./workflow example" "./workflow test"; do
  log=$folder/${command#./workflow }.log
  echo "== $command (log: $log)"
  start=$(date +%s)
  set +e
  in_root "$command" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  seconds=$(($(date +%s) - start))
  report+=("$(printf '%-20s %s after %dm%02ds' "$command" \
    "$([ $status -eq 0 ] && echo passed || echo "FAILED ($status)")" $((seconds / 60)) $((seconds % 60)))")
  echo "== ${report[-1]}"
  [ $status -eq 0 ] || break
done
echo "== on a fresh Debian 12 root, commit ${commit:0:10}:"
printf '   %s\n' "${report[@]}"
[[ "${report[*]}" != *FAILED* ]] && [ ${#report[@]} -eq 2 ]
