#!/usr/bin/env bash
# Builds with AddressSanitizer and UBSan into build-asan/ (or $ASAN_BUILD_DIR) and runs the tests
# there; a report of any process, also one started by a test (a tmux pane, a subprocess), fails
# the run and is printed.
#
#   bash scripts/sanitize.sh          everything, every test
#   bash scripts/sanitize.sh --print  only the window class library, the print engine and the two
#                                     print programs, with their tests (what scripts/test.sh runs)
#
# Tests that cannot run sanitized are left out by name, each with its reason (below). JOBS=n limits
# the compile jobs and the tests run at once (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
dir=${ASAN_BUILD_DIR:-build-asan}
jobs=${JOBS:-$(nproc)}

# The print half: its test executables (with what they run: the programs, kzfprint).
print_tests=(window_core_tests window_qt_tests kzfjob_tests kz_engine_tests qor30kzq_tests
             qor30kzq_conformance_tests kz_fake_conformance_tests preview_tests preview_e2e_tests
             preview_e2e_xvfb preview_x_tests qorcntrl_tests qorcntrl_real_tests qorcntrl_screenshot_tests
             qorcntrl_x_tests)
print_targets=(qorctl32 qorcntrl kzfprint)

# Left out of the sanitized run, with the reason:
excluded=(
)

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARMIK_SANITIZE=ON >/dev/null
ctest_args=(--output-on-failure -j "$jobs" --timeout 900)
if [ "${1:-}" = --print ]; then
  targets=("${print_targets[@]}")
  for t in "${print_tests[@]}"; do
    [ "$t" = preview_e2e_xvfb ] || targets+=("$t")
  done
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  labels=$(IFS='|'; echo "${print_tests[*]}")
  ctest_args+=(-L "^($labels)\$")
else
  cmake --build "$dir" -j "$jobs"
fi
if ((${#excluded[@]})); then
  ctest_args+=(-E "$(IFS='|'; echo "${excluded[*]}")")
fi

reports="$dir/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
status=0
(cd "$dir" && ctest "${ctest_args[@]}") || status=$?
if compgen -G "$reports/*" >/dev/null; then
  echo "sanitizer reports:"
  for f in "$reports"/*; do
    echo "== $f"
    cat "$f"
  done
  status=1
fi
exit $status
