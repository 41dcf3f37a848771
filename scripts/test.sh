#!/usr/bin/env bash
# Builds everything and runs every test; then the window class library, the print engine and the
# two print programs once more under AddressSanitizer and UBSan (scripts/sanitize.sh --print).
# SKIP_SANITIZE=1 leaves the sanitized run out (quick runs by hand). JOBS=n limits the compile jobs
# and the tests run at once (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
(cd "$BUILD_DIR" && ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600)
if [ "${SKIP_SANITIZE:-}" != 1 ]; then
  bash scripts/sanitize.sh --print
fi
