#!/usr/bin/env bash
# Plays levels 1..22 headless with one fixed input script and seed, and writes each level's
# --report and --dump-course into OUT_DIR. Two snapshots of the same content must be
# byte-identical when a change is meant to keep behaviour: diff -r them.
#
#   tools/behaviour_snapshot.sh OUT_DIR [BINARY]      (BINARY: build/dev/twinrun)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: tools/behaviour_snapshot.sh OUT_DIR [BINARY]}
bin=${2:-build/dev/twinrun}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Press for 0.8 s, release for 0.5 s, for two minutes at 30 frames a second; then the retry and
# next controls are tapped now and then, so the result screens are played through as well.
script="$work/input.txt"
for ((f = 0; f < 3600; f += 39)); do
  echo "$f down"
  echo "$((f + 24)) up"
done >"$script"
for ((f = 600; f < 3600; f += 300)); do
  echo "$f click RetryBtn"
  echo "$((f + 1)) click NextBtn"
  echo "$((f + 2)) click WatchBtn"
  echo "$((f + 3)) click SkipBtn"
done >>"$script"
sort -n -s -k1,1 "$script" -o "$script"
for level in $(seq 1 22); do
  data="$work/data$level"
  mkdir -p "$data"
  "$bin" --headless --level "$level" --seed 7 --data-dir "$data" --input "$script" --frames 3600 \
    --report "$out/level$level.report.json" --dump-course "$out/level$level.course.json" 2>"$out/level$level.log" >/dev/null
  # Analytics lines carry no time stamps; keep them, they show every level event in order.
  cp "$data/analytics.jsonl" "$out/level$level.analytics.jsonl" 2>/dev/null || true
done
echo "snapshot of 22 levels in $out"
