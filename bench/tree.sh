#!/usr/bin/env bash
# Times vwc-tree against what a user would count a tree with instead: the
# recipe of vwc(1), xargs wc, grep, ripgrep and cloc, on a generated tree of
# Verilog files; prints a Markdown section of bench/results.md, which run.sh
# writes.  Everything else goes to standard error.
#   usage: bench/tree.sh [--smoke] [VWC_TREE]
# --smoke: 100 files, one run each.  VWC_TREE: another vwc-tree to time
# instead of the Release build's; the recipe runs the vwc beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=false
[ "${1:-}" = --smoke ] && { smoke=true; shift; }
if $smoke; then files=100 runs=1; else files=6000 runs=5; fi

sh scripts/install-deps.sh hyperfine time procps ripgrep cloc >&2
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench --target vwc vwc-tree vwc_corpus >/dev/null
tree=$PWD/build-bench/vwc-tree
[ $# -eq 0 ] || tree=$(realpath "$1")
bin=$(dirname "$tree")
fail() { echo "tree.sh: $*" >&2; exit 1; }
[ -x "$bin/vwc" ] || fail "no vwc beside $tree for the recipe"
# vwc(1)'s recipe for a tree with vwc alone, as tests/tree_recipe.sh reads it.
recipe=$(awk '/^\.nf/ { block = ""; next }
              /^\.fi/ { if (block ~ /xargs/) { printf "%s", block; exit } next }
              { block = block $0 "\n" }' doc/vwc.1 |
         sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(rs/\\/g')
[ -n "$recipe" ] || fail "no recipe in doc/vwc.1"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/lib.sh
load_start=$(cut -d ' ' -f 1 /proc/loadavg)
generator="vwc_corpus --tree rtl $files 1"
repo=$PWD
cd "$work"
start=$(date +%s.%N)
"$repo/build-bench/"$generator
generation_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
folders=$(find rtl -type d | wc -l)
other_files=$(find rtl -type f ! -name '*.v' | wc -l)
export PATH="$bin:$PATH"

# Each command as bash -c runs it in the tree's parent folder, the recipe's
# words as vwc(1) has them.
names=(tree j1 j2 recipe wc grep rg cloc)
declare -A cmd label
while IFS='|' read -r name text command; do
  cmd[$name]=$command label[$name]=$text
done <<'EOF'
tree|vwc-tree, default jobs|vwc-tree rtl
j1|vwc-tree -j1|vwc-tree -j1 rtl
j2|vwc-tree -j2|vwc-tree -j2 rtl
recipe|vwc(1)'s recipe|
wc|find and xargs wc|find rtl -type f \( -name '*.v' -o -name '*.vh' -o -name '*.sv' -o -name '*.svh' \) -print0 | LC_ALL=C xargs -0 wc
grep|grep, keywords only|grep -rhoE --include='*.v' --include='*.vh' --include='*.sv' --include='*.svh' '[A-Za-z][A-Za-z0-9_$]*' rtl | grep -cxE 'always|begin|end|endmodule|input|module|output|posedge|reg'
rg|ripgrep, keywords only|rg -oN --no-filename -g '*.{v,vh,sv,svh}' '[A-Za-z][A-Za-z0-9_$]*' rtl | grep -cxE 'always|begin|end|endmodule|input|module|output|posedge|reg'
cloc|cloc|cloc --quiet --include-ext=v,vh,sv,svh rtl
EOF
cmd[recipe]=$recipe
run() { bash -c "${cmd[$1]}"; }

# A benchmark of a wrong answer is worthless: each tool must count the same
# files as vwc-tree, and the recipe give its report.
sizes=$(find rtl -type f -name '*.v' -printf '%s\n' | sort -n)
verilog_files=$(wc -l <<< "$sizes")
expected=$(run tree) || fail "vwc-tree failed on the tree"
for name in j1 j2 recipe; do
  got=$(run "$name") || fail "${label[$name]} failed on the tree"
  [ "$got" = "$expected" ] || fail "${label[$name]} reports"$'\n'"$got"$'\n'"where vwc-tree reports"$'\n'"$expected"
done
keywords=$(sed -n 's/^Verilog keywords=\([0-9]*\) .*/\1/p' <<< "$expected")
lines=$(sed -n 's/.* lines=\([0-9]*\) .*/\1/p' <<< "$expected")
wc_lines=$(run wc | awk '$NF != "total" { n += $1 } END { print n }')
[ "$wc_lines" = "$lines" ] || fail "xargs wc counts $wc_lines lines, vwc-tree $lines"
for name in grep rg; do
  got=$(run "$name")
  [ "$got" = "$keywords" ] || fail "${label[$name]} counts $got keywords, vwc-tree $keywords"
done
cloc_files=$(run cloc | awk '$1 == "SUM:" { print $2 }')
[ "$cloc_files" = "$verilog_files" ] || fail "cloc counts $cloc_files files, the tree has $verilog_files Verilog files"

# Alternate the tools so that all see the same machine conditions.
declare -A t
for _ in $(seq "$runs"); do
  for name in "${names[@]}"; do
    t[$name]=$(seconds "${cmd[$name]}" 1 bash)
    echo "${t[$name]}" >> "$work/$name.t"
  done
done
# The median over the runs of A's time over B's.
ratio() { paste "$work/$1.t" "$work/$2.t" | awk '{ print $1 / $2 }' | median | xargs printf "%.${3:-2}f"; }
tree_kib=$(peak_kib "vwc-tree rtl")
j1_kib=$(peak_kib "vwc-tree -j1 rtl")
load_end=$(cut -d ' ' -f 1 /proc/loadavg)

tool_rows=""
for name in "${names[@]}"; do
  tool_rows+="| ${label[$name]} | $(median < "$work/$name.t") s | $(ratio "$name" tree) |"$'\n'
done
commands=""
for name in "${names[@]}"; do
  commands+="# ${label[$name]}"$'\n'"${cmd[$name]}"$'\n'
done
read -r bytes smallest middle largest under_kb over_mb < <(awk '
  { size[NR] = $1; total += $1; small += $1 < 1000; big += $1 > 1000000 }
  END { print total, size[1], size[int((NR + 1) / 2)], size[NR], small, big }' <<< "$sizes")
mb() { awk -v b="$1" 'BEGIN { printf "%.2f", b / 1e6 }'; }
vs_wc=$(ratio tree wc 3) vs_grep=$(ratio tree grep 3) vs_recipe=$(ratio tree recipe 3)
speedup=$(ratio j1 j2)
fence='```'
cat <<EOT
## Counting a tree

Program: ${tree#$repo/}, by default $(nproc) jobs here; the recipe runs
${bin#$repo/}/vwc.
Machine: $(machine).
Load average (1 minute): $load_start at the start, $load_end at the end.
$(grep --version | head -n 1); $(rg --version | head -n 1); cloc $(cloc --version);
$(find --version | head -n 1); $(hyperfine --version); locale ${LC_ALL:-${LANG:-C}}.

Tree: \`$generator\`, made in $generation_s s:
- $verilog_files Verilog files in $folders folders, $(mb "$bytes") MB in all;
- $smallest B to $(mb "$largest") MB, median $middle B; $under_kb under 1 KB, $over_mb over 1 MB;
- all named \`*.v\`, the one name the recipe finds;
- $other_files other files (\`*.txt\`, \`*.vhd\`, \`*.v.orig\`), which no tool counts.

Each tool counted the same files: the recipe's report is vwc-tree's, and so
are xargs wc's lines and grep's and ripgrep's keywords; cloc found as many
files. $runs runs each, alternating; medians.

| tool | time | time / vwc-tree's |
|---|---|---|
${tool_rows}
| peak memory | |
|---|---|
| vwc-tree, default jobs | $tree_kib KiB |
| vwc-tree -j1 | $j1_kib KiB |

The commands, each run by \`bash -c\` in the tree's parent folder:

${fence}sh
${commands}${fence}

| target | figure | verdict |
|---|---|---|
| vwc-tree's time at most 0.75 times xargs wc's | $vs_wc | $(verdict "$vs_wc <= 0.75") |
| vwc-tree's time at most 0.2 times the grep pipeline's | $vs_grep | $(verdict "$vs_grep <= 0.2") |
| vwc-tree's time at most 1/20 of the recipe's | $vs_recipe | $(verdict "$vs_recipe <= 0.05") |
| \`--jobs=2\` at least 1.7 times as fast as \`--jobs=1\` | $speedup times | $(verdict "$speedup >= 1.7") |
| vwc-tree's peak memory recorded | $tree_kib KiB, -j1 $j1_kib KiB | $(verdict "$tree_kib > 0 && $j1_kib > 0") |
EOT
