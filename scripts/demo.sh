#!/usr/bin/env bash
# Builds everything and starts the menu shell on the demo installation.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
echo "built: $(ls "$BUILD_DIR"/bin 2>/dev/null | tr '\n' ' ')"
