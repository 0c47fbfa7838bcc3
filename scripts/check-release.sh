#!/usr/bin/env bash
# Checks a release that scripts/release.sh built, as its users get it.
#   usage: bash scripts/check-release.sh [--quick] DIST [CHECK...]
#   e.g.   bash scripts/check-release.sh dist            (all of them)
#          bash scripts/check-release.sh dist sums debs
# DIST is the release; build-release/ beside it is the folder release.sh
# built it in.  The checks, in this order:
#   sums      SHA256SUMS lists exactly the release's files, and they verify;
#             with VWC_SIGNING_KEY naming the signer's key, as for
#             release.sh, SHA256SUMS.asc is there and a good signature by
#             that very key (without it, the signature is not checked)
#   debs      each .deb's files, owners and modes, machine and dependencies:
#             Depends names a package of each library its programs need, as
#             dpkg here knows them; each program prints the example's
#             report (the arm64 ones under qemu); lintian; then the amd64
#             .deb installs with dpkg into fresh Debian 12 and 13 roots, and
#             its programs print the report there
#   portable  the tar.gz and RPMs: .ci/check-portable-packages.sh
#   windows   the ZIPs and both vwc.exe: .ci/check-windows-packages.py
#   sbom      the bill of materials: .ci/sbom/check.sh
#   tarball   the source tarball: the commit's files as git has them
#             (.ci/check-source-tarball.py); then, where there is no git,
#             release.sh refuses to run, and the Quick start builds and
#             tests it and makes the release's .deb
# Each installs what it needs with scripts/install-deps.sh.  Run it as root:
# the checks run programs in chroots.  Each check does its quick parts
# first; --quick leaves out the rest, the Debian roots and the tarball's
# build, minutes in all.  It stops at the first check that fails, naming
# it, with status 1; an unknown check is status 2.
set -euo pipefail
all="sums debs portable windows sbom tarball"
usage() { echo "usage: bash scripts/check-release.sh [--quick] DIST [$(echo $all | tr ' ' '|')]..." >&2; exit 2; }
quick=""
[ "${1:-}" != --quick ] || { quick=--quick; shift; }
[ $# -ge 1 ] || usage
dist=$1
shift
checks=${*:-$all}
for check in $checks; do
  case " $all " in *" $check "*) ;; *) usage ;; esac
done
dist=$(cd "$dist" && pwd)
release_build=$(dirname "$dist")/build-release
cd "$(dirname "$0")/.."
[ -d "$release_build" ] || { echo "check-release.sh: no $release_build beside $dist" >&2; exit 2; }

current=""
work=$(mktemp -d)
at_exit() {
  local status=$? making
  # Roots still being made when a check fails are stopped first.
  making=$(jobs -p)
  [ -z "$making" ] || { kill $making; wait; } 2>/dev/null || true
  rm -rf --one-file-system "$work"
  [ $status -eq 0 ] || [ -z "$current" ] || echo "FAILED: $current"
  exit $status
}
trap at_exit EXIT
fail() { echo "$current: $*"; exit 1; }
needs() { sh scripts/install-deps.sh "$@"; }

# The version is the source tarball's, vwc-VERSION.tar.gz.
version=$(ls "$dist" | sed -n 's/^vwc-\([0-9][0-9.]*\)\.tar\.gz$/\1/p')
[ -n "$version" ] || { echo "check-release.sh: $dist holds no vwc-VERSION.tar.gz" >&2; exit 1; }
# What each packaged vwc must print for the example: what the release's own
# native program prints, a report that counts wc's lines.
expected=$("$release_build/linux-x86_64/vwc" < examples/counter.v)
grep -qx "Verilog keywords=[0-9]*  lines=$(wc -l < examples/counter.v)  words=[0-9]*  chars=[0-9]*" <<<"$expected" ||
  { echo "check-release.sh: $release_build/linux-x86_64/vwc prints: $expected" >&2; exit 1; }

check_sums() {
  local packages signature="" key signers
  packages=$(echo vwc-$version-1.aarch64.rpm vwc-$version-1.x86_64.rpm vwc-$version-linux-aarch64.tar.gz \
    vwc-$version-linux-x86_64.tar.gz vwc-$version-win32.zip vwc-$version-win64.zip vwc-$version.cdx.json \
    vwc-$version.tar.gz vwc_${version}_amd64.deb vwc_${version}_arm64.deb)
  [ ! -e "$dist/SHA256SUMS.asc" ] || signature=SHA256SUMS.asc
  [ -n "$signature" ] || [ -z "${VWC_SIGNING_KEY:-}" ] ||
    fail "no SHA256SUMS.asc, though VWC_SIGNING_KEY names the key that signs the release"
  [ "$(ls "$dist" | LC_ALL=C sort | xargs)" = "$(echo SHA256SUMS $signature $packages)" ] ||
    fail "$dist holds $(ls "$dist" | xargs), not $(echo SHA256SUMS $signature $packages)"
  [ "$(awk '{ print $2 }' "$dist/SHA256SUMS" | xargs)" = "$packages" ] || fail "SHA256SUMS does not list exactly $packages"
  (cd "$dist" && sha256sum --quiet --strict -c SHA256SUMS) || fail "a sum does not verify"
  if [ -z "${VWC_SIGNING_KEY:-}" ]; then
    echo "SHA256SUMS lists every package and verifies; the signature was not checked: set VWC_SIGNING_KEY"
    return
  fi
  # A good signature proves nothing by itself: any key in the keyring makes
  # one.  It must be by the signer's key, compared by fingerprint (gpg's
  # VALIDSIG line ends with that of the signing key's primary key).
  needs gpg
  key=$(gpg --batch --with-colons --list-keys -- "$VWC_SIGNING_KEY" 2>/dev/null |
        awk -F: '$1 == "pub" { pub = 1; next } pub && $1 == "fpr" { print $10; pub = 0 }' | xargs) || true
  [ -n "$key" ] && [ "$key" = "${key%% *}" ] ||
    fail "VWC_SIGNING_KEY=$VWC_SIGNING_KEY names not one key in the keyring but: ${key:-none}"
  signers=$(gpg --batch --status-fd 1 --verify "$dist/SHA256SUMS.asc" "$dist/SHA256SUMS" 2> "$work/gpg.err" |
            awk '$1 == "[GNUPG:]" && $2 == "VALIDSIG" { print $12 }' | sort -u | xargs) ||
    { cat "$work/gpg.err"; fail "SHA256SUMS.asc does not verify"; }
  [ "$signers" = "$key" ] ||
    { cat "$work/gpg.err"; fail "SHA256SUMS.asc is signed by ${signers:-no key}, not by $VWC_SIGNING_KEY ($key)"; }
  echo "SHA256SUMS lists every package and verifies; SHA256SUMS.asc is a good signature by $VWC_SIGNING_KEY ($key)"
}

# What a packaged program prints for the example, run as COMMAND... says,
# its last word the program: vwc reads it on standard input, vwc-tree is
# given its path, EXAMPLE, as the program sees it.
report() {  # EXAMPLE COMMAND...
  local example=$1
  shift
  case ${*: -1} in
    */vwc) "$@" < examples/counter.v ;;
    */vwc-tree) "$@" "$example" ;;
  esac
}

# The packages of ARCH in dpkg's database that hold the library SONAME where
# the dynamic loader looks for it.  For arm64, release.sh installs libc6:arm64
# and libstdc++6:arm64 for dpkg-shlibdeps.
providers() {  # ARCH SONAME
  local multiarch
  multiarch=$(dpkg-architecture -a"$1" -qDEB_HOST_MULTIARCH 2>/dev/null)
  { dpkg-query -S "*/$2" 2>/dev/null || true; } | awk -F': ' -v arch="$1" -v multiarch="$multiarch" -v soname="$2" '
    { folder = substr($2, 1, length($2) - length(soname) - 1) }
    $2 == folder "/" soname && (folder ~ "^(/usr)?/lib(64)?$" || folder ~ "^(/usr)?/lib/" multiarch "$") {
      n = split($1, packages, ", ")
      for (i = 1; i <= n; i++) if (sub(":" arch "$", "", packages[i])) print packages[i]
    }' | LC_ALL=C sort -u | xargs
}

check_debs() {
  local arch deb root programs program library depends found runner suite
  local -A debian=([bookworm]=12 [trixie]=13) making=()
  needs lintian qemu-user libc6-arm64-cross dpkg-dev libc6:arm64 libstdc++6:arm64 mmdebstrap
  for arch in amd64 arm64; do
    deb=$dist/vwc_${version}_$arch.deb
    root=$work/$arch
    dpkg-deb -x "$deb" "$root"
    for program in vwc vwc-tree; do
      [ -f "$root/usr/bin/$program" ] || fail "$deb has no usr/bin/$program"
      [ -f "$root/usr/share/man/man1/$program.1.gz" ] || fail "$deb has no man page for $program"
    done
    [ -f "$root/usr/share/doc/vwc/copyright" ] || fail "$deb has no copyright"
    [ "$(dpkg-deb -f "$deb" Architecture)" = $arch ] || fail "$deb is not for $arch"
    dpkg-deb -f "$deb" Depends | grep -Eq '^libc6 \(>= [0-9.]+\)' || fail "$deb has no versioned libc6 dependency"
    ! dpkg-deb -f "$deb" Depends | grep -q -- -cross || fail "$deb depends on the cross compiler's libraries"
    dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | bash .ci/check-modes.sh "$deb" "$root" ||
      fail "$deb: an owner or mode"
    # Each library that a program needs comes with a package that Depends
    # names, or the program does not start where that package is missing.
    depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/[ :(].*//')
    programs=$(cd "$root" && find usr/bin -mindepth 1 | LC_ALL=C sort)
    runner=()
    [ $arch = amd64 ] || runner=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
    for program in $programs; do
      case $program in
        usr/bin/vwc | usr/bin/vwc-tree) ;;
        *) fail "$deb holds $program, which this check does not know how to run" ;;
      esac
      readelf -h "$root/$program" > /dev/null || fail "$deb: $program is not an ELF program"
      for library in $(readelf -dW "$root/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
        found=$(providers $arch "$library")
        [ -n "$found" ] || fail "$deb: $program needs $library, which no installed package for $arch holds"
        grep -qxF -f <(tr ' ' '\n' <<<"$found") <<<"$depends" ||
          fail "$deb: $program needs $library, from $found, which Depends does not name: $(dpkg-deb -f "$deb" Depends)"
      done
      [ "$(report examples/counter.v "${runner[@]}" "$root/$program")" = "$expected" ] ||
        fail "$deb: $program prints the wrong report"
    done
    echo "$deb: its files, modes, machine and what its programs need are right; each prints the report:" $programs
  done
  lintian --display-info --pedantic --fail-on error,warning,info,pedantic "$dist"/*.deb || fail "lintian"
  if [ -n "$quick" ]; then
    echo "left out (--quick): the .deb in Debian 12 and 13 roots"
    return
  fi
  # Fresh Debian 12 and 13, made side by side.  dpkg installs the amd64 .deb
  # only where each Depends is met: the glibc floor too.
  for suite in bookworm trixie; do
    mmdebstrap --quiet --variant=minbase $suite "$work/$suite" > "$work/$suite.log" 2>&1 &
    making[$suite]=$!
  done
  deb=$dist/vwc_${version}_amd64.deb
  programs=$(cd "$work/amd64" && find usr/bin -mindepth 1 | LC_ALL=C sort)
  for suite in bookworm trixie; do
    wait ${making[$suite]} || { cat "$work/$suite.log"; fail "mmdebstrap could not make a Debian $suite root"; }
    root=$work/$suite
    cp "$deb" examples/counter.v "$root/tmp/"
    chroot "$root" /usr/bin/env PATH=/usr/sbin:/usr/bin:/sbin:/bin /usr/bin/dpkg --install "/tmp/${deb##*/}" ||
      fail "dpkg does not install $deb in Debian ${debian[$suite]}"
    for program in $programs; do
      [ "$(report /tmp/counter.v chroot "$root" "/$program")" = "$expected" ] ||
        fail "$deb: $program in Debian ${debian[$suite]} prints the wrong report"
    done
    echo "$deb installs with dpkg in Debian ${debian[$suite]} ($suite); each program prints the report:" $programs
  done
}

check_portable() {
  needs rpm rpmlint cpio mmdebstrap qemu-user binutils-aarch64-linux-gnu
  bash .ci/check-portable-packages.sh $quick "$dist" "$release_build" "$release_build/linux-x86_64/vwc"
}

check_windows() {
  needs python3-pefile
  /usr/bin/python3 .ci/check-windows-packages.py "$dist" "$release_build/windows-x86" "$release_build/windows-x64"
}

check_sbom() {
  bash .ci/sbom/check.sh "$dist" "$release_build"
}

check_tarball() {
  local tarball=$dist/vwc-$version.tar.gz tree=$work/vwc-$version
  needs git python3
  /usr/bin/python3 .ci/check-source-tarball.py "$tarball" "vwc-$version" || fail "$tarball is not the commit's files"
  tar -xzf "$tarball" -C "$work"
  (cd "$tree" && ! git rev-parse --git-dir 2>/dev/null) || fail "the unpacked tarball is in a git work tree"
  ! (cd "$tree" && sh scripts/release.sh) 2> "$work/release.err" || fail "release.sh ran without git"
  cat "$work/release.err"
  grep -q "git checkout" "$work/release.err" && [ ! -e "$tree/dist" ] && [ ! -e "$tree/build-release" ] ||
    fail "release.sh did not stop before building"
  if [ -n "$quick" ]; then
    echo "left out (--quick): the Quick start and package.sh in the unpacked tarball"
    return
  fi
  # The Quick start, then the .deb with its times from cmake/commit-time.
  (cd "$tree" && sh scripts/install-deps.sh && cmake -S . -B build && cmake --build build &&
     (cd build && ctest --output-on-failure) && env -u SOURCE_DATE_EPOCH sh scripts/package.sh build deb) ||
    fail "the Quick start or package.sh failed in the unpacked tarball"
  cmp "$tree/deb/vwc_${version}_amd64.deb" "$dist/vwc_${version}_amd64.deb" || fail "the tarball's .deb differs"
  echo "the tarball builds, passes its tests and packages the same .deb without git"
}

declare -A about=([sums]="SHA256SUMS, its files and its signature" [debs]="the Debian packages"
  [portable]="the portable tar.gz and RPMs" [windows]="the ZIPs and both vwc.exe" [sbom]="the bill of materials"
  [tarball]="the source tarball, without git")
passed=""
for check in $checks; do
  current=$check
  echo "== $check: ${about[$check]}"
  check_$check
  passed="$passed $check"
done
current=""
echo "check-release.sh: passed:$passed${quick:+ (--quick: without the Debian roots and the build of the tarball)}"
