#!/usr/bin/env bash
# Checks the owners and modes of a package's files as RELEASING.md promises
# them: owned by root, rwxr-xr-x for folders and programs, rw-r--r-- for the
# rest, so that nothing is writable but by root.  A program is an ELF file,
# read where the package was unpacked; a link's own mode means nothing.
#   usage: LISTING | bash .ci/check-modes.sh PACKAGE UNPACKED
#   e.g.   dpkg-deb -c vwc.deb | awk '{ print $1, $2, $6 }' | bash .ci/check-modes.sh vwc.deb unpacked
# LISTING has a line per entry, "MODE OWNER/GROUP PATH", as tar -tv prints
# them; PATH is the entry's under the folder UNPACKED.
set -euo pipefail
[ $# -eq 2 ] || { sed -n '6,7s/^# *//p' "$0" >&2; exit 2; }
package=$1 unpacked=$2
entries=0 faults=""
while read -r mode owner path; do
  entries=$((entries + 1))
  case $owner in root/root | 0/0) ;; *) faults+=" $path is owned by $owner;" ;; esac
  case $mode in
    d*) want=drwxr-xr-x ;;
    l*) continue ;;
    -*)
      [ -f "$unpacked/$path" ] || { faults+=" $path is not in $unpacked;"; continue; }
      if [ "$(head -c 4 "$unpacked/$path" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then want=-rwxr-xr-x
      else want=-rw-r--r--; fi ;;
    *) want="a file, folder or link" ;;
  esac
  [ "$mode" = "$want" ] || faults+=" $path is $mode, not $want;"
done
[ $entries -gt 0 ] || { echo "FAIL $package: no files listed"; exit 1; }
[ -z "$faults" ] || { echo "FAIL $package:${faults%;}"; exit 1; }
echo "ok   $package: its $entries files and folders are root's, rw-r--r-- or rwxr-xr-x"
