#!/usr/bin/env bash
# Renders the documentation screenshots with the GL renderer on SDL's offscreen driver:
#   docs/screenshots/run.png     level 1, a run in progress (the finger held, released, held)
#   docs/screenshots/result.png  level 1 after the run, when the result screen shows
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
# Long enough for level 1 to end on its own path (steered the same way, then let run out).
printf '15 down\n75 up\n105 down\n150 up\n' > "$data/result.txt"
"$bin" --offscreen --level 1 --seed 1 --data-dir "$data" --input "$data/result.txt" --frames 1500 \
  --screenshot docs/screenshots/result.png
echo "wrote docs/screenshots/run.png and docs/screenshots/result.png"
