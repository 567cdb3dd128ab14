#!/usr/bin/env bash
# Renders the documentation screenshots with the GL renderer on SDL's offscreen driver:
#   docs/screenshots/run.png     level 1, a run in progress (the finger held, released, held)
#   docs/screenshots/result.png  the level-complete screen after a short scripted level 3
#   docs/screenshots/paint_demo.png  the paint demo after the scripted stroke of tests/fixtures
# Usage: scripts/screenshots.sh [build dir, default build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/dev}/twinrun"
export SDL_VIDEODRIVER=offscreen MESA_GL_VERSION_OVERRIDE=3.3
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
# Hold, release and hold again: the pair swings apart and back along the course.
printf '15 down\n75 up\n105 down\n150 up\n170 down\n' > "$data/run.txt"
"$bin" --offscreen --level 1 --seed 1 --data-dir "$data" --input "$data/run.txt" --frames 190 \
  --screenshot docs/screenshots/run.png
# The result screen: a short level 3 route (as tests/app/full_run_test.cpp plays it): a fall, the
# continue by the watch control, then a run at rest to the reward row; the panel is up by frame 1100.
printf 'notes#r1#notes#r1#notes#r1/r1/r2/r2/r1/f;2,1;3,1;5,1#' > "$data/levels.txt"
printf '0 down\n150 up\n200 click WatchBtn\n420 down\n423 up\n' > "$data/result.txt"
"$bin" --offscreen --level 3 --seed 7 --data-dir "$data" --level-text "$data/levels.txt" --input "$data/result.txt" \
  --frames 1100 --screenshot docs/screenshots/result.png
# The paint demo: strokes in both channels over the floor, the objects and the back wall.
"$bin" --scene paint_demo --offscreen --data-dir "$data" --input tests/fixtures/input/paint_stroke.txt \
  --frames 120 --screenshot docs/screenshots/paint_demo.png
echo "wrote docs/screenshots/run.png, result.png and paint_demo.png"
