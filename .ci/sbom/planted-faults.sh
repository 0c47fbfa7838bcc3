#!/usr/bin/env bash
# The bill of materials' check, tested: plants each fault below in a copy of
# a release, and expects .ci/check-sbom.py to fail on it with a line that
# names the fault; the unchanged copy must pass.  Bill faults are edits of
# the bill's JSON; sbom.py faults are a patched copy of scripts/sbom.py run
# on a copy of the release, as release.sh runs it.
#   usage: bash .ci/sbom/planted-faults.sh DIST RELEASE_BUILD
#   e.g.   bash .ci/sbom/planted-faults.sh dist build-release
# Run it where the release was built: check-sbom.py reads its dpkg.  It
# installs what check-sbom.py and sbom.py need.  The copies' SHA256SUMS
# are made again, so that only the fault differs; their signature is left
# out, since check-sbom.py does not read it.  The schema's part of the
# check (validate.py) is left out too: each fault is valid CycloneDX.
set -euo pipefail
[ $# -eq 2 ] || { sed -n '7,8s/^# *//p' "$0"; exit 2; }
dist=$(cd "$1" && pwd) build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
sh "$here/../../scripts/install-deps.sh" rpm dpkg-dev unzip binutils-aarch64-linux-gnu python3-pefile cpio
bills=("$dist"/vwc-*.cdx.json)
[ ${#bills[@]} -eq 1 ] && [ -f "${bills[0]}" ] || { echo "$dist should hold one vwc-*.cdx.json"; exit 1; }
bill=${bills[0]##*/}
version=${bill#vwc-} version=${version%.cdx.json}
builds=("$build"/*/package.conf) builds=("${builds[@]%/package.conf}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

copy() {  # NAME: a copy of the release
  cp -a "$dist" "$work/$1"
  rm -f "$work/$1/SHA256SUMS.asc"
}
sums() {  # NAME
  (cd "$work/$1" && rm SHA256SUMS && sha256sum $(ls | LC_ALL=C sort) > SHA256SUMS)
}

# The bill's faults, each an edit of its JSON.
edit_bill() {  # NAME
  copy "$1"
  /usr/bin/python3 - "$1" "$work/$1/$bill" "$version" "$build" <<'EOF'
import hashlib
import json
import sys
from pathlib import Path

fault, path, version, build = sys.argv[1], Path(sys.argv[2]), sys.argv[3], Path(sys.argv[4])
bom = json.loads(path.read_text())


def walk(components):
    for c in components:
        yield c
        yield from walk(c.get("components", []))


def find(ref):
    return next(c for c in walk(bom["components"]) if c.get("bom-ref") == ref)


def prop(component, name):
    return next((p["value"] for p in component.get("properties", []) if p["name"] == name), None)


deb_vwc = find(f"vwc_{version}_amd64.deb/usr/bin/vwc")
if fault == "unstripped-hash":
    deb_vwc["hashes"][0]["content"] = hashlib.sha256((build / "linux-x86_64/vwc").read_bytes()).hexdigest()
elif fault == "no-libgcc":
    portable = find(f"vwc-{version}-linux-x86_64.tar.gz/vwc-{version}-linux-x86_64/vwc")
    gone = [c["bom-ref"] for c in portable["components"] if c["name"] == "libgcc"]
    assert gone, "no libgcc in the portable x86-64 vwc"
    portable["components"] = [c for c in portable["components"] if c["bom-ref"] not in gone]
    for dependency in bom["dependencies"]:
        dependency["dependsOn"] = [r for r in dependency.get("dependsOn", []) if r not in gone]
elif fault == "musl-gpl":
    for c in walk(bom["components"]):
        if c.get("name") == "musl":
            c["licenses"] = [{"license": {"id": "GPL-2.0-only"}}]
elif fault == "flex-version":
    # 2.6.4-8.2 becomes 2.6.4-8 (and Debian 13's 2.6.4-8.2+b4 too); the purl stays.
    for c in walk(bom["components"]):
        if c.get("name") == "flex":
            c["version"] = c["version"].rsplit(".", 1)[0]
elif fault == "deb-version":
    deb_vwc["version"] = "0.9.0"
else:
    sys.exit(f"no such fault: {fault}")
path.write_text(json.dumps(bom, indent=2) + "\n")
EOF
  sums "$1"
}

# sbom.py's faults: a copy of sbom.py (and the table it reads) with one
# line changed, run on a copy of the release at the bill's own time.
epoch=$(date -u +%s -d "$(/usr/bin/python3 -c 'import json, sys
print(json.load(open(sys.argv[1]))["metadata"]["timestamp"])' "$dist/$bill")")
patched_sbom() {  # NAME OLD NEW: NAME's copy made by sbom.py with OLD replaced by NEW
  mkdir "$work/$1.scripts"
  cp "$here/../../scripts/upstreams.tsv" "$work/$1.scripts/"
  /usr/bin/python3 - "$here/../../scripts/sbom.py" "$work/$1.scripts/sbom.py" "$2" "$3" <<'EOF'
import sys
from pathlib import Path

source, out, old, new = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3], sys.argv[4]
text = source.read_text()
if text.count(old) != 1:
    sys.exit(f"planted-faults.sh: {source} no longer holds this once: {old}")
out.write_text(text.replace(old, new))
EOF
  copy "$1"
  rm "$work/$1/$bill"
  SOURCE_DATE_EPOCH=$epoch /usr/bin/python3 "$work/$1.scripts/sbom.py" "$work/$1" "${builds[@]}" \
    > "$work/$1.log" 2>&1 || { cat "$work/$1.log"; exit 1; }
  sums "$1"
}

caught=0 missed=0
expect() {  # NAME WHAT COUNT PATTERN: check-sbom.py fails on NAME's copy with COUNT FAIL lines, each matching PATTERN
  local lines matching
  if /usr/bin/python3 "$here/../check-sbom.py" "$work/$1" "$build" > "$work/$1.out" 2>&1; then
    echo "MISSED: $2: check-sbom.py passed"
    missed=$((missed + 1))
    return
  fi
  lines=$(grep -c '^FAIL' "$work/$1.out" || true)
  matching=$(grep -cE "^FAIL .*$4" "$work/$1.out" || true)
  if [ "$lines" -eq "$3" ] && [ "$matching" -eq "$3" ]; then
    echo "caught: $2 (FAIL lines: $lines), e.g.:"
    grep -m1 '^FAIL' "$work/$1.out" | cut -c1-400 | sed 's/^/  /'
    caught=$((caught + 1))
  else
    echo "MISSED: $2: check-sbom.py failed, but with $lines FAIL lines, $matching of them matching $4, not $3:"
    grep '^FAIL' "$work/$1.out" | head -5 | cut -c1-400 | sed 's/^/  /'
    missed=$((missed + 1))
  fi
}

# The two sbom.py runs take most of the time: in the background, meanwhile.
patched_sbom sbom-package-hash '"content": sha256(data)}]' '"content": sha256(package_file.read_bytes())}]' &
hash_run=$!
patched_sbom sbom-cross-glibc "runtime = self.debian.package(f\"{base}:{conf['debian_arch']}\")" "runtime = owner" &
glibc_run=$!

copy unchanged
if /usr/bin/python3 "$here/../check-sbom.py" "$work/unchanged" "$build" > "$work/unchanged.out" 2>&1; then
  echo "the unchanged copy passes: $(tail -n 1 "$work/unchanged.out")"
else
  grep '^FAIL' "$work/unchanged.out" | cut -c1-400
  echo "the unchanged copy fails: nothing below would show a fault caught"
  exit 1
fi

# Each fault, how many FAIL lines it gives (one for each program it is in),
# and what each of them says.
read -r programs musl_programs < <(/usr/bin/python3 -c 'import json, sys
def walk(cs):
    for c in cs:
        yield c
        yield from walk(c.get("components", []))
programs = [c for c in walk(json.load(open(sys.argv[1]))["components"]) if c["type"] == "application"]
print(len(programs), sum(any(p["name"] == "musl" for p in c.get("components", [])) for c in programs))' "$dist/$bill")
deb="vwc_${version}_amd64\\.deb/usr/bin/vwc"
portable="vwc-$version-linux-x86_64\\.tar\\.gz/vwc-$version-linux-x86_64/vwc"
hash="hash SHA-256 '[0-9a-f]*', not '[0-9a-f]*' \\(the program in the package\\)"
for fault in unstripped-hash no-libgcc musl-gpl flex-version deb-version; do
  edit_bill $fault
done
expect unstripped-hash "the amd64 .deb's vwc with the unstripped build's hash" 1 "$deb: the program, .*: $hash"
expect no-libgcc "libgcc left out of the portable x86-64 vwc" 1 \
  "$portable: what libgcc-[0-9]+-dev:amd64 gave it: libgcc .* is not listed, though the map names"
expect musl-gpl "musl licensed GPL-2.0-only" "$musl_programs" \
  "what musl-dev:[a-z0-9]+ gave it: .*: license 'GPL-2.0-only', not 'MIT' \\(upstreams.tsv\\)"
expect flex-version "flex's version one Debian revision short" "$programs" \
  "the flex engine: .*: version '[^']*', not '[^']*' \\(dpkg\\)"
expect deb-version "the amd64 .deb's vwc at version 0.9.0" 1 \
  "$deb: the program, .*: version '0\\.9\\.0', not '$version' \\(the source tarball\\)"

wait $hash_run
expect sbom-package-hash "sbom.py giving each program its package's hash" "$programs" ": the program, .*: $hash"
wait $glibc_run
# For each of the .deb's two programs: glibc (libc6:arm64) missing, the
# cross compiler's listed instead, and depended on.
arm64="vwc_${version}_arm64\\.deb/usr/bin/vwc(-tree)?" cross="libc6-arm64-cross:all"
expect sbom-cross-glibc "sbom.py giving the arm64 .deb the cross compiler's glibc" 6 "$arm64: (libc6:arm64, loaded at \
run time: glibc .* is not listed|glibc \\($cross\\) listed as loaded at run time, but it is not|depends on .*not its: \
$arm64#$cross)"

echo "sbom planted faults: $caught caught, $missed missed"
[ $missed -eq 0 ]
