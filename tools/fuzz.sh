#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang, AddressSanitizer and
# UBSan, in build-fuzz/) and runs each one for the given number of seconds
# (default 60), stopping at the first crash, leak, hang or sanitizer report:
#
#   tools/fuzz.sh [seconds] [target...]      targets: Document Stub ShaderBuilder Payload Image Spline
#   tools/fuzz.sh --build-only               builds the targets, runs none
#
# LUMO_FUZZ_JOBS targets run at the same time (default: one per core), each
# for the whole time.
#
# Each target starts from its seeds (tests/fuzz/seeds/<target>/ plus the
# example documents and the engine's stubs) and keeps what it finds in
# build-fuzz/corpus/<target>/ for the next run. A crashing input is saved in
# build-fuzz/crashes/<target>/; the script prints its path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build_only=false
if [ "${1:-}" = "--build-only" ]; then
    build_only=true
    shift
fi
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(Document Stub ShaderBuilder Payload Image Spline)
fi
build=$root/build-fuzz

bash tools/install-deps.sh clang libclang-rt-14-dev
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DLUMO_DEBUG_INFO=lines -DLUMO_FUZZ=ON >/dev/null
mkdir -p "$build/logs"
if ! cmake --build "$build" -j "$(nproc)" >"$build/logs/build.log" 2>&1; then
    tail -n 40 "$build/logs/build.log"
    echo "The fuzz targets do not build; see $build/logs/build.log"
    exit 1
fi
if $build_only; then
    exit 0
fi

# Seeds that live elsewhere in the tree, gathered afresh each run.
gather_seeds() {
    local target=$1 dir=$2
    rm -rf "$dir"
    mkdir -p "$dir"
    case $target in
    Document)
        for f in examples/*/*.lumo; do cp "$f" "$dir/example-$(basename "$(dirname "$f")")-$(basename "$f")"; done
        ;;
    Stub)
        find engine/main -name '*.shader' | while read -r f; do cp "$f" "$dir/$(echo "$f" | tr / -)"; done
        ;;
    ShaderBuilder)
        # Vertex stub, a 0 byte, fragment stub: the engine's own pairs.
        local pairs=(
            "material/solid/solidPass-vertex material/solid/solidPass-fragment"
            "material/solid/shadowPass-vertex material/solid/shadowPass-fragment"
            "postprocess/fullscreen-vertex postprocess/depth-of-field"
            "postprocess/fullscreen-vertex postprocess/gaussianblur-blend-msaa"
            "fluid/vertex fluid/advection-fragment"
            "fluid/vertex fluid/pressure-fragment"
        )
        local pair vertex fragment
        for pair in "${pairs[@]}"; do
            read -r vertex fragment <<<"$pair"
            { cat "engine/main/$vertex.shader"; printf '\0'; cat "engine/main/$fragment.shader"; } \
                >"$dir/$(basename "$vertex")+$(basename "$fragment")"
        done
        ;;
    esac
}

for target in "${targets[@]}"; do
    if [ ! -x "$build/fuzz-$target" ]; then
        echo "No fuzz target $target (expected $build/fuzz-$target)" >&2
        exit 2
    fi
done

# Runs one target; its exit status goes to logs/<target>.status.
run_target() {
    local target=$1
    local binary=$build/fuzz-$target
    local corpus=$build/corpus/$target
    local seeds=$build/seeds/$target
    local crashes=$build/crashes/$target
    local log=$build/logs/$target.log
    mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
    gather_seeds "$target" "$seeds"
    local options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1
                   -artifact_prefix="$crashes/")
    if [ -f "tests/fuzz/$target.dict" ]; then
        options+=(-dict="tests/fuzz/$target.dict")
    fi
    local inputs=("$corpus" "$seeds")
    if [ -d "tests/fuzz/seeds/$target" ]; then
        inputs+=("tests/fuzz/seeds/$target")
    fi
    local status=0
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$binary" "${options[@]}" "${inputs[@]}" >"$log" 2>&1 || status=$?
    echo "$status" >"$build/logs/$target.status"
}

jobs=${LUMO_FUZZ_JOBS:-$(nproc)}
running=0
for target in "${targets[@]}"; do
    rm -f "$build/logs/$target.status"
    echo "== fuzz-$target for ${seconds}s"
    run_target "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

summary=()
failed=0
for target in "${targets[@]}"; do
    binary=$build/fuzz-$target
    crashes=$build/crashes/$target
    log=$build/logs/$target.log
    status=$(cat "$build/logs/$target.status" 2>/dev/null || echo "?")
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ "$status" != 0 ]; then
        tail -n 60 "$log"
        saved=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
        echo "fuzz-$target failed after ${executions:-?} runs (exit $status); full log: $log"
        echo "The input that failed is saved in: ${saved:-$crashes (see the log)}"
        echo "Replay it with: $binary ${saved:-<file>}"
        failed=1
        continue
    fi
    summary+=("fuzz-$target: ${executions:-?} runs in ${seconds}s, no findings")
done
if [ ${#summary[@]} -gt 0 ]; then
    printf '%s\n' "${summary[@]}"
fi
exit $failed
