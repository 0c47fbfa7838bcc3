#!/usr/bin/env bash
# Checks a release's bill of materials: against CycloneDX's 1.6 schema, with
# every format the schema names (validate.py: by CycloneDX's own Python
# library where Debian has it, and a strict check); that broken copies of it
# are rejected, each by the rule it breaks; then against the packages
# themselves (.ci/check-sbom.py).
#   usage: bash .ci/sbom/check.sh DIST RELEASE_BUILD
#   e.g.   bash .ci/sbom/check.sh dist build-release
# Installs what it needs from Debian: python3-jsonschema, python3-rfc3987,
# and python3-cyclonedx-lib with python3-rfc3339-validator, or on Debian 12,
# which has neither, npm unless there is one; for the checks against the
# packages, rpm, dpkg-dev, unzip and binutils-aarch64-linux-gnu.  Run it on
# the machine that built the release: those checks read its dpkg.
set -euo pipefail
[ $# -eq 2 ] || { sed -n '7,8s/^# *//p' "$0"; exit 2; }
dist=$1 build=$2
here=$(cd "$(dirname "$0")" && pwd)

if [ "$(. /etc/os-release && echo "$ID $VERSION_ID")" = "debian 12" ]; then
  # validate.py asks npm for the schema files: Debian's npm, or one that
  # came with Node.js from elsewhere.
  sh "$here/../../scripts/install-deps.sh" python3-jsonschema python3-rfc3987
  command -v npm > /dev/null || sh "$here/../../scripts/install-deps.sh" npm
else
  sh "$here/../../scripts/install-deps.sh" python3-cyclonedx-lib python3-jsonschema python3-rfc3339-validator \
    python3-rfc3987
fi
sh "$here/../../scripts/install-deps.sh" rpm dpkg-dev unzip binutils-aarch64-linux-gnu
bills=("$dist"/vwc-*.cdx.json)
[ ${#bills[@]} -eq 1 ] && [ -f "${bills[0]}" ] || { echo "$dist should hold one vwc-*.cdx.json"; exit 1; }
bill=${bills[0]}

/usr/bin/python3 "$here/validate.py" "$bill"

/usr/bin/python3 "$here/validate.py" --must-reject "$bill"
echo "sbom: each broken copy is rejected by the rule it breaks"

/usr/bin/python3 "$here/../check-sbom.py" "$dist" "$build"
