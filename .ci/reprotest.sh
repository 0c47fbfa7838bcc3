#!/usr/bin/env bash
# CI, as root: release.sh run under reprotest in a clean clone, once as the
# control and once with every variation this reprotest has: the build path,
# environment, PATH, file order (disorderfs), HOME, kernel version, locale,
# number of CPUs, time, time zone, umask, user and group, host and domain
# name, and address-space randomization; diffoscope finding no difference in
# dist/.  A variation that this machine cannot run is left out, in a line
# "SKIPPED: reprotest's VARIATION variation: REASON".  Given the dist/ of a
# release of this commit built without variations (CI's own), that is the
# control instead, and only the varied release is built.
#   usage: bash .ci/reprotest.sh [DIST]
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -le 1 ] || { echo "usage: bash .ci/reprotest.sh [DIST]" >&2; exit 2; }
control=${1:+$(realpath "$1")}
work=$(mktemp -d)
fuse_mode=""
restore_fuse() { [ -z "$fuse_mode" ] || chmod "$fuse_mode" /dev/fuse; fuse_mode=""; }
cleanup() {
  status=$?
  restore_fuse
  ! mountpoint -q "$work/probe/mnt" 2>/dev/null || umount --lazy "$work/probe/mnt"
  rm -rf "$work"
  userdel -r vwc-builder 2>/dev/null || true
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# Without what these recommend: reprotest recommends diffoscope-minimal,
# which recommends some 850 packages (3 GB) for formats that no release
# holds.  On a fresh Debian 12 they took 192 s to install; these alone 14 s.
# What diffoscope needs for the release's own formats (binutils, rpm2cpio)
# comes with release.sh's packages.
echo 'APT::Install-Recommends "false";' > "$work/apt.conf"
APT_CONFIG=$work/apt.conf sh scripts/install-deps.sh reprotest diffoscope-minimal disorderfs faketime locales-all
# The varied user builds as vwc-builder.
id vwc-builder >/dev/null 2>&1 || useradd --create-home --shell /bin/sh vwc-builder
chmod 755 "$work"
variations="+all,user_group.available+=vwc-builder:vwc-builder,domain_host.use_sudo=1"
skip() { echo "SKIPPED: reprotest's $1 variation: $2"; variations+=",-$1"; }
as_builder() { setpriv --reuid=vwc-builder --regid=vwc-builder --init-groups "$@"; }
# The file-order variation mounts disorderfs (FUSE) as vwc-builder.  udev
# makes /dev/fuse mode 0666; without udev the kernel leaves it root's alone
# (0600).  Then it is opened to all for the run, as udev would, and given
# its mode back after.  A short mount first shows whether disorderfs works.
open_fuse() {
  as_builder test -r /dev/fuse -a -w /dev/fuse && return
  fuse_mode=$(stat -c %a /dev/fuse)
  chmod 666 /dev/fuse
  echo "reprotest.sh: /dev/fuse is mode 666 for the run, as udev makes it, and $fuse_mode again after"
}
probe_disorderfs() {
  mkdir -p "$work/probe/src" "$work/probe/mnt" && chown -R vwc-builder: "$work/probe" &&
    as_builder disorderfs -q --shuffle-dirents=yes "$work/probe/src" "$work/probe/mnt" 2> "$work/probe/err" &&
    as_builder fusermount -u "$work/probe/mnt" 2>> "$work/probe/err"
}
if [ ! -c /dev/fuse ]; then
  skip fileordering "there is no /dev/fuse, which disorderfs needs"
elif ! { open_fuse && probe_disorderfs; }; then
  restore_fuse
  skip fileordering "disorderfs cannot mount as vwc-builder: $(tail -n 1 "$work/probe/err" 2>/dev/null)"
fi
# reprotest's sudo goes through this instead: run as root, it runs the
# command as the user and group that -u and -g name, through setpriv, or as
# root, and keeps PATH.  sudo would set PATH to its secure_path, and the
# varied build, which runs through sudo for the host name and again for the
# user, would never see the PATH variation.  The folder of reprotest's
# helpers (mkdir, fusermount and disorderfs as that user) stays out of PATH:
# they are for its set-up steps, not the build.  (reprotest 0.7.23 also
# passes -h localhost, which sudo 1.9 refuses.)
mkdir "$work/bin"
cat > "$work/bin/sudo" <<'SHIM'
#!/bin/bash
set -eu
user=root group=""
while [ $# -gt 0 ]; do
  case $1 in
    -h) shift 2 ;;
    -E) shift ;;
    -u) user=$2; shift 2 ;;
    -g) group=$2; shift 2 ;;
    -*) echo "sudo (reprotest.sh): no option $1" >&2; exit 1 ;;
    *) break ;;
  esac
done
path=""
IFS=: read -ra dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
  case $dir in */reprotest.*/bin) ;; *) path=${path:+$path:}$dir ;; esac
done
if [ "$user" = root ] && [ "${group:-root}" = root ]; then exec env PATH="$path" "$@"; fi
exec setpriv --reuid="$user" --regid="${group:-$user}" --init-groups env PATH="$path" USER="$user" LOGNAME="$user" "$@"
SHIM
chmod 755 "$work/bin/sudo"
git clone -q . "$work/vwc"
# reprotest keeps each build's artifacts under source-root/, by their path
# in the source.  The signature is left out: the varied release is unsigned.
control_build=()
if [ -n "$control" ]; then
  mkdir -p "$work/control/source-root/dist"
  (cd "$control" && find . -maxdepth 1 -type f ! -name '*.asc' -exec cp -p -t "$work/control/source-root/dist" {} +)
  control_build=(--control-build "$work/control")
fi
start=$SECONDS
status=0
PATH="$work/bin:$PATH" reprotest --verbosity 1 --store-dir "$work/store" "${control_build[@]}" \
  --variations="$variations" \
  -c 'sh scripts/release.sh' "$work/vwc" 'dist/*' || status=$?
for out in "$work"/store/*.diffoscope.out; do
  [ ! -e "$out" ] || { echo "== $out"; cat "$out"; }
done
echo "reprotest: status $status in $((SECONDS - start)) s"
exit $status
