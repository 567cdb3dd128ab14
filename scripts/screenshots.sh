#!/usr/bin/env bash
# Renders the documentation screenshots with the GL renderer on SDL's offscreen driver, 540 x 960:
#   docs/screenshots/start.png    level 1 waiting for the first touch: the start hint
#   docs/screenshots/prompt.png   level 2, a press prompt (the game waits for the finger)
#   docs/screenshots/run.png      level 1, a run in progress with the HUD
#   docs/screenshots/offer.png    the continue offer after a fall
#   docs/screenshots/advert.png   the rewarded advert card played for the continue
#   docs/screenshots/failed.png   the failed panel (no rewarded advert to offer)
#   docs/screenshots/result.png   the level-complete screen after a short scripted level 3
#   docs/screenshots/payout.png   the pair over the reward row at the end of that level
#   docs/screenshots/slice.png    level 3 held throughout, just after the knives cut the middle row of melons
#   docs/screenshots/arch_before.png, arch_after.png   an arch just before and just after a pass
#   docs/screenshots/trampoline_burst.png              a trampoline row blown apart by a hop
#   docs/screenshots/pieces.png   the "pieces" scene: spawned background and shuffled reward targets
#   docs/screenshots/paint.png    a cube and a sphere painted by rays (the paint render test's scene)
#   docs/screenshots/paint_demo.png  the paint demo after the scripted stroke of tests/fixtures/input
# Usage: scripts/screenshots.sh [build dir, default build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/dev}/twinrun"
export SDL_VIDEODRIVER=offscreen MESA_GL_VERSION_OVERRIDE=3.3
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
shot() {  # name, frames, then more arguments
  local name=$1 frames=$2
  shift 2
  rm -rf "$data/d"
  "$bin" --offscreen --data-dir "$data/d" --frames "$frames" --screenshot "docs/screenshots/$name.png" "$@"
  echo "wrote docs/screenshots/$name.png"
}
shot start 45 --level 1 --seed 1
# Level 2: hold through the first release prompt, let go, and meet the press prompt.
printf '0 down\n60 up\n' > "$data/prompt.txt"
shot prompt 170 --level 2 --seed 1 --input "$data/prompt.txt"
# Hold, release and hold again: the pair swings apart and back along the course.
printf '15 down\n75 up\n105 down\n150 up\n170 down\n' > "$data/run.txt"
shot run 190 --level 1 --seed 1 --input "$data/run.txt"
# A short level 3 route (as tests/app/full_run_test.cpp plays it): a fall, the continue by the
# watch control, then a run at rest to the reward row.
printf 'notes#r1#notes#r1#notes#r1/r1/r2/r2/r1/f;2,1;3,1;5,1#' > "$data/levels.txt"
printf '0 down\n150 up\n200 click WatchBtn\n420 down\n423 up\n' > "$data/result.txt"
level3=(--level 3 --seed 7 --level-text "$data/levels.txt")
shot offer 195 "${level3[@]}" --input "$data/result.txt"
shot advert 290 "${level3[@]}" --input "$data/result.txt"
shot failed 200 "${level3[@]}" --input "$data/result.txt" --ads "fillRewarded=0"
shot payout 860 "${level3[@]}" --input "$data/result.txt"
shot result 1100 "${level3[@]}" --input "$data/result.txt"
# Level 3 held from the start: the pair swings through the middle row of melons; the halves lie
# apart with their pink insides, a splash bursts and the "+1" rises.
printf '0 down\n' > "$data/slice.txt"
shot slice 125 --level 3 --seed 7 --input "$data/slice.txt"
# The paint surfaces: the render test that paints a cube and a sphere saves its picture.
TWINRUN_PAINT_SCREENSHOT="$PWD/docs/screenshots/paint.png" "${1:-build/dev}/twinrun_tests" \
  --gtest_filter='PaintRenderTest.ScreenshotOfAPaintedCubeAndSphereShowsSplatsWhereTheRaysHit' >/dev/null
echo "wrote docs/screenshots/paint.png"
# The paint demo: strokes in both channels over the floor, the objects and the back wall.
rm -rf "$data/d"
"$bin" --scene paint_demo --offscreen --data-dir "$data/d" --input tests/fixtures/input/paint_stroke.txt \
  --frames 120 --screenshot docs/screenshots/paint_demo.png
echo "wrote docs/screenshots/paint_demo.png"
# An arch, then a row of trampolines: hold through the arch so the pair passes it, then let go.
printf 'notes#r1#notes#r1#notes#r1/r1;arch/r1/t1/r1/r1/f;1,1;2,2#' > "$data/pieces.txt"
printf '0 down\n3 up\n55 down\n110 up\n' > "$data/pieces_in.txt"
pieces=(--level 3 --seed 1 --level-text "$data/pieces.txt" --input "$data/pieces_in.txt")
shot arch_before 62 "${pieces[@]}"
shot arch_after 73 "${pieces[@]}"
shot trampoline_burst 232 "${pieces[@]}"
shot pieces 3 --scene pieces --seed 3
