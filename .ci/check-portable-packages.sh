#!/usr/bin/env bash
# Checks the portable Linux packages of a release as a user gets them.
#   usage: bash .ci/check-portable-packages.sh [--quick] DIST RELEASE_BUILD REFERENCE_VWC
#   e.g.   bash .ci/check-portable-packages.sh dist build-release build/vwc
# DIST holds the release; RELEASE_BUILD is the folder release.sh built it in,
# which holds each portable program as linked, with its symbols;
# REFERENCE_VWC is a vwc whose report on examples/counter.v the packaged ones
# must print.  --quick leaves out the Debian 11 root, the one slow part.
#
# Each tar.gz is one folder holding vwc, vwc-tree, their man pages, LICENSE,
# README, NOTICES and counter.v, owned by root, with the modes RELEASING.md
# promises (.ci/check-modes.sh).  Each program is for its machine, static and
# position-independent (no program interpreter, no needed library), with its
# relocations read-only and bound at start, and stripped.  It is the program
# as linked, stripped as the install strips it, and that program's
# print_report, which holds the report's buffer, checks its stack canary.
# The x86_64 ones run in an empty root and in a Debian 11 root, whose glibc
# is older than Debian 12's; the aarch64 ones under qemu with no C library
# given.  Each RPM holds the same programs under /usr with their man pages,
# license, NOTICES and changelog, with the same owners and modes, requires
# nothing but rpm's own features, and passes rpmlint with the project's
# settings; the x86_64 one installs with rpm alone.  A program in a root is
# called by its full path, whatever the caller's PATH.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=""
[ "${1:-}" != --quick ] || { quick=--quick; shift; }
dist=$1 release_build=$2 reference=$3
work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL $*"; exit 1; }
ok() { echo "ok   $*"; }

expected=$("$reference" < examples/counter.v)
version=$(ls "$dist" | sed -n 's/^vwc-\(.*\)-linux-x86_64\.tar\.gz$/\1/p')
[ -n "$version" ] || fail "$dist holds no portable x86_64 tar.gz"
declare -A elf_machine=([x86_64]="Advanced Micro Devices X86-64" [aarch64]="AArch64")
run_on() {  # MACHINE PROGRAM: its report on the example
  local args=()
  [ "${2##*/}" = vwc ] || args=(examples/counter.v)
  if [ "$1" = "$(uname -m)" ]; then "$2" "${args[@]}"; else "qemu-$1" "$2" "${args[@]}"; fi < examples/counter.v
}
programs="vwc vwc-tree"

for machine in x86_64 aarch64; do
  name=vwc-$version-linux-$machine
  tarball=$dist/$name.tar.gz
  listing=$(tar -tzf "$tarball" | LC_ALL=C sort | xargs)
  files="$name/LICENSE $name/NOTICES $name/README $name/counter.v $name/vwc $name/vwc-tree $name/vwc-tree.1 $name/vwc.1"
  [ "$listing" = "$name/ $files" ] || [ "$listing" = "$files" ] || fail "$tarball holds $listing"
  tar -xzf "$tarball" -C "$work"
  tar --numeric-owner -tvzf "$tarball" | awk '{ print $1, $2, $6 }' | bash .ci/check-modes.sh "$tarball" "$work" ||
    fail "$tarball: an owner or mode"
  folder=$work/$name
  program=$folder/vwc
  cmp -s "$folder/counter.v" examples/counter.v && cmp -s "$folder/LICENSE" LICENSE && cmp -s "$folder/vwc.1" doc/vwc.1 &&
    cmp -s "$folder/vwc-tree.1" doc/vwc-tree.1 ||
    fail "$tarball: counter.v, LICENSE or a man page differs from the repository's"
  grep -q "vwc $version for Linux on $machine" "$folder/README" || fail "$tarball: README does not name vwc $version for $machine"
  grep -q "^Upstream-Name: musl" "$folder/NOTICES" && grep -q "Rich Felker" "$folder/NOTICES" ||
    fail "$tarball: NOTICES lacks musl's copyright"
  ok "$tarball: one folder, $listing"

  for program in $programs; do
    packaged=$folder/$program
    header=$(readelf -hW "$packaged") segments=$(readelf -lW "$packaged") dynamic=$(readelf -dW "$packaged")
    sections=$(readelf -SW "$packaged")
    grep -q "Machine: *${elf_machine[$machine]}\$" <<<"$header" || fail "$packaged is not for $machine"
    grep -q "Type: *DYN" <<<"$header" || fail "$packaged is not position-independent"
    ! grep -q INTERP <<<"$segments" || fail "$packaged names a program interpreter"
    ! grep -q NEEDED <<<"$dynamic" || fail "$packaged needs libraries"
    grep -q GNU_RELRO <<<"$segments" && grep -q "BIND_NOW\|Flags: NOW" <<<"$dynamic" ||
      fail "$packaged: relocations not read-only or not bound at start"
    ! grep -qE " \.symtab | \.comment " <<<"$sections" || fail "$packaged is not stripped"
    # The stack protector, read from the program as linked, symbols and all:
    # print_report, which holds the report's buffer, calls __stack_chk_fail
    # when its canary is overwritten.  That the program holds
    # __stack_chk_fail proves nothing: musl's own functions call it.  The
    # packaged program must then be that very one, stripped as cmake
    # --install --strip strips it (cmake/packaging.cmake), with the same
    # tools.
    built=$release_build/portable-$machine
    tool() { sed -n "s/^CMAKE_$1:FILEPATH=//p" "$built/CMakeCache.txt"; }
    "$(tool OBJDUMP)" --disassemble=_Z12print_reportllll "$built/$program" | grep -q "<__stack_chk_fail>" ||
      fail "$built/$program: print_report does not check a stack canary"
    cp "$built/$program" "$work/$program-$machine"
    "$(tool STRIP)" "$work/$program-$machine" && "$(tool OBJCOPY)" --remove-section=.comment "$work/$program-$machine"
    cmp -s "$work/$program-$machine" "$packaged" || fail "$packaged is not $built/$program, stripped"
    [ "$(run_on "$machine" "$packaged")" = "$expected" ] || fail "$packaged: wrong report"
    ok "$packaged: static-pie for $machine, RELRO bound at start, stripped, the stack protector in print_report; its report is right"
  done
  rpm=$dist/vwc-$version-1.$machine.rpm
  [ "$(rpm -qp --qf '%{ARCH}' "$rpm")" = "$machine" ] || fail "$rpm is not for $machine"
  requirements=$(rpm -qpR "$rpm")
  ! grep -qv '^rpmlib(' <<<"$requirements" || fail "$rpm requires $requirements"
  files=$(rpm -qpl "$rpm" | xargs)
  [ "$files" = "/usr/bin/vwc /usr/bin/vwc-tree /usr/share/doc/vwc /usr/share/doc/vwc/changelog.gz /usr/share/licenses/vwc /usr/share/licenses/vwc/LICENSE /usr/share/licenses/vwc/NOTICES /usr/share/man/man1/vwc-tree.1.gz /usr/share/man/man1/vwc.1.gz" ] ||
    fail "$rpm holds $files"
  changelog=$(rpm -qp --changelog "$rpm")
  grep -q "^\* .* - $version-1\$" <<<"$changelog" || fail "$rpm: no changelog entry for $version-1"
  mkdir "$work/rpm-$machine"
  rpm2cpio "$rpm" | (cd "$work/rpm-$machine" && cpio -idm --quiet)
  rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' "$rpm" |
    bash .ci/check-modes.sh "$rpm" "$work/rpm-$machine" || fail "$rpm: an owner or mode"
  for program in $programs; do
    cmp -s "$work/rpm-$machine/usr/bin/$program" "$folder/$program" || fail "$rpm: its $program is not the tar.gz's"
    [ "$(run_on "$machine" "$work/rpm-$machine/usr/bin/$program")" = "$expected" ] || fail "$rpm: wrong report"
  done
  cmp -s "$work/rpm-$machine/usr/share/licenses/vwc/NOTICES" "$folder/NOTICES" || fail "$rpm: its NOTICES is not the tar.gz's"
  ok "$rpm: requires only rpm's own features ($(xargs <<<"$requirements")); holds $files; its programs run"
done

rpmlint -c cmake/rpmlint.toml "$dist"/*.rpm || fail "rpmlint reports errors"
ok "rpmlint: no errors"

# rpm itself, into a root that holds nothing else: nothing is required that
# rpm does not provide.  (Debian's rpm warns that it is not Debian's installer.)
rpm --root "$work/rpm-root" --initdb
rpm --root "$work/rpm-root" --install "$dist/vwc-$version-1.x86_64.rpm" 2>/dev/null
cp examples/counter.v "$work/rpm-root/"
[ "$(chroot "$work/rpm-root" /usr/bin/vwc < examples/counter.v)" = "$expected" ] &&
  [ "$(chroot "$work/rpm-root" /usr/bin/vwc-tree /counter.v)" = "$expected" ] || fail "the programs installed by rpm"
rpm --root "$work/rpm-root" --erase vwc 2>/dev/null
[ ! -e "$work/rpm-root/usr/bin/vwc" ] && [ ! -e "$work/rpm-root/usr/bin/vwc-tree" ] ||
  fail "rpm --erase left a program behind"
ok "the x86_64 RPM installs into an empty root with rpm, runs there and erases"

folder=$work/vwc-$version-linux-x86_64
mkdir "$work/empty"
cp "$folder/vwc" "$folder/vwc-tree" examples/counter.v "$work/empty/"
[ "$(chroot "$work/empty" /vwc < examples/counter.v)" = "$expected" ] &&
  [ "$(chroot "$work/empty" /vwc-tree /counter.v)" = "$expected" ] || fail "the programs in an empty root"
ok "vwc and vwc-tree run in an empty root"
[ -z "$quick" ] || { echo "left out (--quick): the programs in a Debian 11 root"; exit; }
# A Debian 11 root: glibc 2.31, older than any the .deb's programs accept.
mmdebstrap --quiet --variant=minbase bullseye "$work/bullseye"
cp "$folder/vwc" "$folder/vwc-tree" "$work/bullseye/usr/local/bin/"
cp examples/counter.v "$work/bullseye/"
[ "$(chroot "$work/bullseye" /usr/local/bin/vwc < examples/counter.v)" = "$expected" ] &&
  [ "$(chroot "$work/bullseye" /usr/local/bin/vwc-tree /counter.v)" = "$expected" ] ||
  fail "the programs in a Debian 11 root"
ok "vwc and vwc-tree run in a Debian 11 root ($(chroot "$work/bullseye" /usr/bin/ldd --version | head -n 1))"
