#!/usr/bin/env bash
# A test of the release checks themselves: plants faults that once passed
# them, each in a copy of a release, and expects the one check meant for it
# to fail on that copy, naming itself and the fault; and a copy with no
# fault to pass every check.  Then .ci/sbom/planted-faults.sh, the bill's.
#   usage: bash .ci/planted-faults.sh DIST
#   e.g.   VWC_SIGNING_KEY=ci@vwc.invalid bash .ci/planted-faults.sh dist
# DIST is a release of HEAD, built by scripts/release.sh, with build-release/
# beside it.  Each fault reaches a copy as it would reach a user: the
# package packed again as scripts/package.sh packs it, then the bill's
# hashes, SHA256SUMS and the signature made again, so that only the fault
# differs.  Packed again without its fault, each package is DIST's own,
# byte for byte.  The signer is VWC_SIGNING_KEY's key, from your keyring;
# without it, a throwaway one.  The checks run with a scratch keyring that
# holds the signer's public key and another key, and with --quick: each
# fault must be found before the slow parts, the Debian roots and the
# tarball's build.  Run it as root, as the checks are.
set -euo pipefail
[ $# -eq 1 ] || { sed -n '6,7s/^# *//p' "$0" >&2; exit 2; }
cd "$(dirname "$0")/.."
dist=$(cd "$1" && pwd)
release_build=$(dirname "$dist")/build-release
[ -d "$release_build" ] || { echo "planted-faults.sh: no $release_build beside $dist" >&2; exit 2; }
version=$(ls "$dist" | sed -n 's/^vwc-\([0-9][0-9.]*\)\.tar\.gz$/\1/p')
[ -n "$version" ] || { echo "planted-faults.sh: $dist holds no vwc-VERSION.tar.gz" >&2; exit 2; }
sh scripts/install-deps.sh gpg dpkg-dev g++-aarch64-linux-gnu python3

umask 022
work=$(mktemp -d)
scratch=$work/gnupg
at_exit() {
  local status=$?
  GNUPGHOME=$scratch gpgconf --kill gpg-agent 2>/dev/null || true
  rm -rf "$work"
  [ $status -eq 0 ] || echo "planted-faults.sh: FAILED"
  exit $status
}
trap at_exit EXIT
fail() { echo "planted-faults.sh: $*"; exit 1; }
sum() { sha256sum "$1" | cut -d ' ' -f 1; }
# Every time in a package is the commit's, as the source tarball has it.
SOURCE_DATE_EPOCH=$(tar -xzOf "$dist/vwc-$version.tar.gz" "vwc-$version/cmake/commit-time")
export SOURCE_DATE_EPOCH

# The keys: the signer, and another key in the keyring the checks use.
primary() {
  { gpg --batch --with-colons --list-keys -- "$1" 2>/dev/null || true; } |
    awk -F: '$1 == "pub" { p = 1; next } p && $1 == "fpr" { print $10; p = 0 }'
}
mkdir -m 700 "$scratch"
if [ -n "${VWC_SIGNING_KEY:-}" ]; then
  signer_home=${GNUPGHOME:-$HOME/.gnupg}
  signer=$(primary "$VWC_SIGNING_KEY" | xargs)
  [ -n "$signer" ] && [ "$signer" = "${signer%% *}" ] || fail "VWC_SIGNING_KEY names not one key but: ${signer:-none}"
  gpg --batch --export "$signer" | GNUPGHOME=$scratch gpg --batch --quiet --import
else
  signer_home=$scratch
  GNUPGHOME=$scratch gpg --batch --quiet --passphrase '' --quick-gen-key "vwc signer <signer@vwc.invalid>" ed25519 sign never
  signer=$(GNUPGHOME=$scratch primary signer@vwc.invalid)
fi
export GNUPGHOME=$scratch
gpg --batch --quiet --passphrase '' --quick-gen-key "someone else <else@vwc.invalid>" ed25519 sign never 2>/dev/null
sign() {  # COPY HOME KEY: SHA256SUMS.asc made with KEY from the keyring in HOME
  GNUPGHOME=$2 gpg --batch --quiet --yes --local-user "$3" --armor --detach-sign --output "$1/SHA256SUMS.asc" \
    "$1/SHA256SUMS"
}

# A copy of the release, named NAME, with build-release/ beside it.
copy() {  # NAME
  mkdir "$work/$1"
  cp -a "$dist" "$work/$1/dist"
  ln -s "$release_build" "$work/$1/build-release"
}
# What a user gets once a fault is planted in COPY: the bill's SHA-256 of
# each file that changed made again, and of each program inside a package,
# given as OLD NEW; then SHA256SUMS and the signature.
seal() {  # COPY [OLD NEW]...
  local copy=$1 name bill=$1/vwc-$version.cdx.json
  shift
  for name in $(awk '{ print $2 }' "$dist/SHA256SUMS"); do
    [ -e "$copy/$name" ] && ! cmp -s "$dist/$name" "$copy/$name" || continue
    set -- "$@" "$(sum "$dist/$name")" "$(sum "$copy/$name")"
  done
  while [ $# -ge 2 ]; do
    sed -i "s/$1/$2/g" "$bill"
    shift 2
  done
  (cd "$copy" && sha256sum $(awk '{ print $2 }' "$dist/SHA256SUMS") > SHA256SUMS)
  sign "$copy" "$signer_home" "$signer"
}

# The packing steps of scripts/package.sh, and release.sh's for the source.
pack_deb() {  # ROOT ARCH BUILD DEPENDS OUT: ROOT, unpacked with dpkg-deb -R
  local root=$1 arch=$2 build=$3 depends=$4 out=$5
  # dpkg-gencontrol counts what DEBIAN/ holds into Installed-Size.
  rm -f "$root/DEBIAN/control"
  (cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$root/DEBIAN/md5sums"
  echo "shlibs:Depends=$depends" > "$work/substvars"
  (cd "$build" && DEB_HOST_ARCH=$arch dpkg-gencontrol -cdebian/control -ldebian/changelog -T"$work/substvars" \
     -f"$work/files" -P"$root")
  chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$root" "$out" > /dev/null
}
pack_tgz() {  # TARBALL MODE OUT: TARBALL packed again with tar --mode=MODE
  local folder unpacked=$work/tgz
  folder=$(basename "$1" .tar.gz)
  rm -rf "$unpacked" && mkdir "$unpacked"
  tar -xzf "$1" -C "$unpacked"
  tar --sort=name --owner=0 --group=0 --numeric-owner --mode="$2" --mtime="@$SOURCE_DATE_EPOCH" --format=gnu \
    -C "$unpacked" -cf - "$folder" | gzip -9n > "$3"
}
# Each MEMBER's blocks cut out of the tar, the rest as git archive wrote
# it (tar --delete would drop the header that names the commit), padded to
# git's record size again.
pack_source() {  # TARBALL OUT [MEMBER...]: TARBALL without each MEMBER
  local tarball=$1 out=$2
  shift 2
  gzip -dc "$tarball" | /usr/bin/python3 -c '
import io, sys, tarfile
data, cut, kept, end = sys.stdin.buffer.read(), set(sys.argv[1:]), [], 0
with tarfile.open(fileobj=io.BytesIO(data)) as archive:
    for member in archive:
        if member.name in cut:
            cut.remove(member.name)
            kept.append(data[end:member.offset])
            end = member.offset_data + -(-member.size // 512) * 512
if cut:
    sys.exit(f"not in the tarball: {cut}")
kept.append(data[end:])
out = b"".join(kept)
sys.stdout.buffer.write(out + bytes(-len(out) % 10240))
' "$@" | gzip -9n > "$out"
}
# vwc for arm64 linked again from the release's objects, with FLAGS, and
# stripped as the install strips it.
link_arm64() {  # OUT FLAGS...
  local out=$1 build=$release_build/linux-aarch64 word words next="" command=()
  shift
  read -ra words < "$build/CMakeFiles/vwc.dir/link.txt"
  for word in "${words[@]}"; do
    if [ "$next" = output ]; then command+=("$out"); next=""
    elif [ "$word" = -o ]; then command+=(-o); next=output
    elif [[ $word != -Wl,-Map=* ]]; then command+=("$word")
    fi
  done
  (cd "$build" && "${command[@]}" "$@")
  tool() { sed -n "s/^CMAKE_$1:FILEPATH=//p" "$build/CMakeCache.txt"; }
  "$(tool STRIP)" "$out" && "$(tool OBJCOPY)" --remove-section=.comment "$out"
}
# Packed again without a fault, each package must be DIST's own: then the
# copies differ from DIST by their faults alone.
same() {  # ORIGINAL REPACKED
  cmp -s "$1" "$2" || fail "packed again without a fault, $1 differs: the packing steps here are not package.sh's"
}

# The faults, each planted by plant_NAME COPY.
plant_unsigned() {  # SHA256SUMS.asc deleted
  seal "$1"
  rm "$1/SHA256SUMS.asc"
}
plant_signed_by_another_key() {  # SHA256SUMS.asc made by another key in the keyring
  seal "$1"
  sign "$1" "$scratch" else@vwc.invalid
}
plant_arm64_deb_needs_libstdcxx() {  # its vwc linked against libstdc++ and libgcc_s, Depends naming only libc6
  local deb=$1/vwc_${version}_arm64.deb root=$work/arm64
  dpkg-deb -R "$deb" "$root"
  link_arm64 "$work/vwc"
  same "$root/usr/bin/vwc" "$work/vwc"
  pack_deb "$root" arm64 "$release_build/linux-aarch64" "$(dpkg-deb -f "$deb" Depends)" "$work/same.deb"
  same "$deb" "$work/same.deb"
  link_arm64 "$root/usr/bin/vwc" -Wl,--no-as-needed -lstdc++ -lgcc_s
  readelf -d "$root/usr/bin/vwc" | grep -q 'NEEDED.*\[libstdc++\.so\.6\]' || fail "the arm64 vwc does not need libstdc++"
  pack_deb "$root" arm64 "$release_build/linux-aarch64" "$(dpkg-deb -f "$deb" Depends)" "$deb"
  seal "$1" "$(sum "$work/vwc")" "$(sum "$root/usr/bin/vwc")"
}
plant_tar_gz_world_writable() {  # package.sh packing the tar.gz with --mode=u=rwX,go=rwX
  local machine tarball
  for machine in x86_64 aarch64; do
    tarball=$1/vwc-$version-linux-$machine.tar.gz
    pack_tgz "$tarball" u=rwX,go=rX "$work/same.tar.gz"
    same "$tarball" "$work/same.tar.gz"
    pack_tgz "$dist/${tarball##*/}" u=rwX,go=rwX "$tarball"
  done
  seal "$1"
}
plant_source_without_manifest() {  # the source tarball without windows/vwc.manifest
  local tarball=$1/vwc-$version.tar.gz
  pack_source "$tarball" "$work/same.tar.gz"
  same "$tarball" "$work/same.tar.gz"
  pack_source "$dist/${tarball##*/}" "$tarball" "vwc-$version/windows/vwc.manifest"
  seal "$1"
}
# check-release.sh --quick on a copy.
check() {  # COPY [CHECK...]
  local copy=$1
  shift
  VWC_SIGNING_KEY=$signer bash scripts/check-release.sh --quick "$work/$copy/dist" "$@" > "$work/$copy.log" 2>&1
}
# The fault NAME planted in a copy: CHECK must fail on it, naming itself,
# with a line that holds MESSAGE.
expect() {  # NAME CHECK MESSAGE
  copy "$1"
  "plant_$1" "$work/$1/dist"
  ! check "$1" "$2" || { cat "$work/$1.log"; fail "$1: the $2 check passed"; }
  grep -qx "FAILED: $2" "$work/$1.log" && grep -qF -- "$3" "$work/$1.log" ||
    { cat "$work/$1.log"; fail "$1: the $2 check did not fail with: $3"; }
  echo "caught by $2: $1: $(grep -F -- "$3" "$work/$1.log" | head -n 1)"
}

copy unchanged
seal "$work/unchanged/dist"
check unchanged || { cat "$work/unchanged.log"; fail "the copy with no fault fails"; }
echo "passes: the copy with no fault: $(tail -n 1 "$work/unchanged.log")"
expect unsigned sums "no SHA256SUMS.asc"
expect signed_by_another_key sums "SHA256SUMS.asc is signed by"
expect arm64_deb_needs_libstdcxx debs "usr/bin/vwc needs libstdc++.so.6, from libstdc++6, which Depends does not name"
expect tar_gz_world_writable portable "vwc-$version-linux-x86_64/vwc is -rwxrwxrwx, not -rwxr-xr-x"
expect source_without_manifest tarball "missing: vwc-$version/windows/vwc.manifest"
echo "planted-faults.sh: each fault was caught by its check, and the copy with no fault passes"
# The bill of materials' faults, each caught by the sbom check, have a test
# of their own.
bash .ci/sbom/planted-faults.sh "$dist" "$release_build"
