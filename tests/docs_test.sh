#!/usr/bin/env bash
# What the docs say is what vwc and vwc-tree do: every report of
# examples/counter.v that a doc prints is what VWC prints for it; every run
# of vwc-tree that a doc shows prints what it shows; the man pages have no
# groff warning; every version of vwc the docs spell is the project's.
#   usage: docs_test.sh VWC VWC_TREE SOURCE_DIR
set -euo pipefail
vwc=$1 tree=$2 source=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expected=$("$vwc" < "$source/examples/counter.v")

# A report is a "Verilog keywords=" line and the line before it, printed
# within six lines after a command that runs vwc on counter.v. Each is
# printed as "LINE<TAB>line before<TAB>counts line", leading blanks taken off.
reports() {
  awk '{ line = $0; sub(/^[ \t]+/, "", line) }
       armed && line ~ /^Verilog keywords=/ { printf "%d\t%s\t%s\n", FNR - 1, before, line; armed = 0 }
       armed { armed-- }
       /vwc(\.exe)? *< *([^ "]*\/)?counter\.v/ { armed = 6 }
       { before = line }' "$1"
}

for doc in README.md doc/vwc.1 doc/linux-readme.txt windows/README.txt; do
  found=0
  while IFS=$'\t' read -r line header counts; do
    found=$((found + 1))
    if [ "$header"$'\n'"$counts" != "$expected" ]; then
      fail "$doc:$line prints a report of counter.v that vwc does not:"
      diff <(echo "$expected") <(printf '%s\n%s\n' "$header" "$counts") | sed -n 's/^[<>]/  &/p' || true
      echo "  (< is what vwc prints, > what $doc says)"
    fi
  done < <(reports "$source/$doc")
  [ "$found" -gt 0 ] || fail "$doc prints no report of vwc run on counter.v"
  echo "$doc: $found report(s) of counter.v checked"
done

# Each "$ vwc-tree ARGS" line in a code block of README.md, or a display of
# doc/vwc-tree.1 (its roff escapes undone), and the lines after it up to the
# next "$ " line or the block's end: the command, run in the source folder,
# and what it prints.  Written as case N: N.where, N.args and N.expected.
awk -v dir="$work" '
  function flush() { if (n && shown) close(dir "/" n ".expected"); shown = 0; running = 0 }
  FILENAME ~ /\.1$/ { gsub(/\\-/, "-"); gsub(/\\\(aq/, "\047"); gsub(/\\e/, "\\"); gsub(/\\f[BIPR]/, "") }
  /^```/ || /^\.(nf|fi)$/ { flush(); next }
  /^\$ / { flush() }
  /^\$ vwc-tree / {
    n++; running = 1
    print FILENAME ":" FNR > (dir "/" n ".where"); close(dir "/" n ".where")
    print substr($0, 12) > (dir "/" n ".args"); close(dir "/" n ".args")
    printf "" > (dir "/" n ".expected")
    next
  }
  running { print > (dir "/" n ".expected"); shown = 1 }
' "$source/README.md" "$source/doc/vwc-tree.1"
shown=0
for where in "$work"/*.where; do
  [ -e "$where" ] || continue
  case=${where%.where}
  [ -s "$case.expected" ] || continue  # a command shown without its output
  shown=$((shown + 1))
  read -r args < "$case.args"
  eval "set -- $args"
  if ! (cd "$source" && "$tree" "$@") > "$case.got" 2>&1 || ! cmp -s "$case.expected" "$case.got"; then
    fail "$(sed "s|^$source/||" "$where") shows a run of vwc-tree $args that it does not print:"
    diff "$case.got" "$case.expected" | sed -n 's/^[<>]/  &/p' || true
    echo "  (< is what vwc-tree prints, > what the doc says)"
  fi
done
[ "$shown" -gt 0 ] || fail "no doc shows a run of vwc-tree with its output"
echo "runs of vwc-tree shown in the docs: $shown checked"

for page in doc/vwc.1 doc/vwc-tree.1; do
  warnings=$(groff -man -ww -z "$source/$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns on $page:"$'\n'"$warnings"
done

# The version is set once, in project(); a doc that spells one (vwc-1.2.3,
# vwc_1.2.3, "vwc 1.2.3") must spell that one. The man page's .TH line must.
version=$(sed -n 's/^project(vwc VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt's project()"
for page in doc/vwc.1 doc/vwc-tree.1; do
  grep -qE '^\.TH .*"vwc [0-9]+\.[0-9]+\.[0-9]+"' "$source/$page" || fail "$page's .TH line names no version"
done
wrong=$(cd "$source" && grep -noE 'vwc(-tree)?[-_ ][0-9]+\.[0-9]+\.[0-9]+' README.md CONTRIBUTING.md RELEASING.md doc/vwc.1 doc/vwc-tree.1 |
        grep -vE ":vwc(-tree)?.$version\$" | sort -u) || true
if [ -n "$wrong" ]; then
  fail "the version is $version, but these docs spell another (file:line:spelling):"$'\n'"$wrong"
else
  echo "versions in the docs: $version, as in CMakeLists.txt"
fi

exit $failed
