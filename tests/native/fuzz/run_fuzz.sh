#!/bin/sh
# run_fuzz.sh TARGET CORPUS WORK RUNS: runs a fuzz target for RUNS inputs,
# seeded, from the kept corpus; new inputs it finds go to WORK (emptied first).
# A crash, a sanitizer report or a broken invariant fails the test.
set -eu
target=$1 corpus=$2 work=$3 runs=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
exec "$target" -runs="$runs" -seed=1 -max_len=4096 -timeout=30 -rss_limit_mb=2048 \
  -print_final_stats=1 "$work" "$corpus"
