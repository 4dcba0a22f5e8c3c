#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the normal build's test suite but the entries labelled "sanitized",
#      which step 2 runs the same way,
#   2. the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#      (clang; the same build holds the fuzz targets),
#   3. the fuzz targets of that build on their corpora, within one total
#      time budget,
#   4. the thread tests under ThreadSanitizer.
# "./test.sh quick" runs step 1 only, with the labelled entries. The run
# ends with a table of each stage's wall time, also when a stage fails.
set -euo pipefail
cd "$(dirname "$0")"

mode="${1:-all}"
jobs="${DUSKMARCH_JOBS:-$(nproc)}"
# A test without a time limit of its own fails after this many seconds: a
# hung test fails the run in minutes, not at the CI's limit. Every test shard
# has its own limit today (tests/CMakeLists.txt).
test_timeout="${DUSKMARCH_TEST_TIMEOUT:-900}"

# Stage times: each stage is timed from its start to its end; the table is
# printed however the run ends (a failing stage is the last row).
stage_rows=()
stage_name=""
stage_start=0
run_start=$SECONDS
begin_stage() {
    stage_name="$1"
    stage_start=$SECONDS
    echo "=== $stage_name ==="
}
end_stage() {
    stage_rows+=("$(printf '%-40s %6d s  passed' "$stage_name" $((SECONDS - stage_start)))")
    stage_name=""
}
print_stage_times() {
    local status=$?
    if [ -n "$stage_name" ]; then
        stage_rows+=("$(printf '%-40s %6d s  FAILED (exit %d)' "$stage_name" $((SECONDS - stage_start)) "$status")")
    fi
    echo "=== stage times (wall) ==="
    if [ "${#stage_rows[@]}" -gt 0 ]; then printf '%s\n' "${stage_rows[@]}"; fi
    printf '%-40s %6d s\n' "total" $((SECONDS - run_start))
    echo "processors: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
}
trap print_stage_times EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

begin_stage "install dependencies"
scripts/install-deps.sh
end_stage

build() {
    local kind="$1"; shift
    begin_stage "build: $kind${1:+ ($*)}"
    scripts/build.sh "$kind" "$@"
    end_stage
}
suite() {
    local kind="$1"; shift
    begin_stage "tests: $kind${1:+ ($*)}"
    (cd "build/$kind" && ctest --output-on-failure -j "$jobs" --timeout "$test_timeout" "$@")
    end_stage
}

build normal
# The entries labelled "sanitized" run the same tests under the sanitizers
# below; a whole run draws their frames once, there.
if [ "$mode" = quick ]; then
    suite normal
else
    suite normal -LE sanitized
fi

# The model and battle tests once more in a shuffled order with a fixed seed:
# a test that depends on what an earlier one left in the game's globals fails.
begin_stage "tests: model and battle, shuffled"
for program in test_model test_battle; do
    "build/normal/tests/$program" --gtest_shuffle --gtest_random_seed=4242 --gtest_brief=1
done
end_stage
[ "$mode" = quick ] && exit 0

# The other builds' sample installations are written by the normal build's
# generators: instrumented, they take minutes for the same files.
export DUSKMARCH_HOST_TOOLS="$PWD/build/normal"
build asan
suite asan
begin_stage "fuzz targets"
scripts/run-fuzz.sh build/asan
end_stage

# Thread tests (test suites whose name ends in "ThreadTest") under TSan; only
# the test files that hold them are built, and only those suites run.
build tsan thread_tests
suite tsan
