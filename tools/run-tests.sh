#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite twice: a
# normal build and an AddressSanitizer + UndefinedBehaviorSanitizer build;
# then runs each fuzz target for LUMO_FUZZ_SECONDS (default 30) seconds.
# GL tests need a display: everything runs under Xvfb with Mesa's llvmpipe and
# SDL's dummy audio driver.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/install-deps.sh
bash tools/check-layers.sh

export SDL_AUDIODRIVER=dummy
# Every run lists the suppressions that matched, with their leak counts, so
# what the suppression file hides stays visible.
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_suite() {
    local dir=$1
    xvfb-run -a -s '-screen 0 1920x1080x24' ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300
}

tools/build.sh build -DLUMO_WERROR=ON
run_suite build

tools/build.sh build-asan -DLUMO_WERROR=ON -DLUMO_SANITIZE=ON -DLUMO_BUILD_BENCH=OFF
run_suite build-asan

# Each libFuzzer target briefly, so that a regression the seeds reach fails
# the run; tools/fuzz.sh prints where a failing input was saved.
bash tools/fuzz.sh "${LUMO_FUZZ_SECONDS:-30}"
