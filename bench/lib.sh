# What run.sh and tree.sh share; they set $work, a scratch folder, first.

# Seconds a shell command takes, measured by hyperfine: the median of RUNS
# runs (one by default), run by SHELL (sh by default).  It is named, as a
# command may hold commas and the CSV file would split it.
#   usage: seconds COMMAND [RUNS [SHELL]]
seconds() { hyperfine --shell "${3:-sh}" --runs "${2:-1}" --command-name run --style none --export-csv "$work/h.csv" "$1" >/dev/null
            awk -F, 'NR == 2 { printf "%.3f\n", $4 }' "$work/h.csv"; }
# Peak resident set size in KiB, as GNU time reports it.
peak_kib() { /usr/bin/time -f %M sh -c "$1" 2>&1 >/dev/null | tail -n 1; }
verdict() { awk "BEGIN { exit !($1) }" && echo met || echo "NOT met"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
machine() { echo "$(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) cores, $(free -g | awk '/^Mem:/ { print $2 }') GiB; $(uname -sr)"; }
