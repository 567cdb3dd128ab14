#!/usr/bin/env bash
# Sets up and runs every test: installs what is missing, then builds and tests twice,
# once optimised with warnings as errors and once under AddressSanitizer + UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export SDL_VIDEODRIVER=offscreen MESA_GL_VERSION_OVERRIDE=3.3
jobs=$(nproc)
for preset in ci asan; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done
