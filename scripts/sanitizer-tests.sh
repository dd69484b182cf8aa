#!/usr/bin/env bash
# The sanitizer and fuzzing passes. ./test.sh runs this after the main suite has passed,
# with the test servers still running and their variables exported; it can also be run by
# hand. Exits non-zero when any pass fails.
#
#   asan  build-asan/, -DTARVO_SANITIZE=address (AddressSanitizer and UBSan, g++): builds the
#         test programs labelled "asan" and runs `ctest -L asan`.
#   tsan  build-tsan/, -DTARVO_SANITIZE=thread (g++): the same for the label "tsan".
#   fuzz  build-fuzz/, clang with -DTARVO_FUZZ=ON and AddressSanitizer: builds every
#         fuzz/*_fuzz.cpp and runs each for FUZZ_SECONDS (default 60), several at once.
#
# Extending it needs no edit here:
#   - a test program joins a pass by naming the label on its first line, for example
#     "// labels: unit asan tsan" (CMake makes a target tarvo_label_<label> for each label);
#   - a fuzz target is a new fuzz/<name>_fuzz.cpp defining LLVMFuzzerTestOneInput; its seed
#     corpus is written by its own LLVMFuzzerInitialize through WriteFuzzSeeds (fuzz/FuzzSeeds.h),
#     which writes into the folder this script passes as TARVO_FUZZ_SEED_DIR. Inputs that
#     crash are kept in build-fuzz/artifacts/, the grown corpus in build-fuzz/corpus/<name>/.
#
# Settings: FUZZ_SECONDS (per target), SANITIZER_PASSES (default "asan tsan fuzz").
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
passes=${SANITIZER_PASSES:-asan tsan fuzz}
status=0

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

has_target() { # has_target BUILD_DIR TARGET
  local targets
  targets=$(cmake --build "$1" --target help 2>/dev/null)
  grep -qx "\.\.\. $2" <<<"$targets"
}

# run_label BUILD_DIR SANITIZER LABEL
run_label() {
  local dir=$1 sanitize=$2 label=$3
  echo "== $label: configuring $dir"
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_SANITIZE="$sanitize" \
       -DTARVO_BUILD_BENCH=OFF >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"; status=1; return
  fi
  if ! has_target "$dir" "tarvo_label_$label"; then
    echo "== $label: no test program carries the label"; return
  fi
  echo "== $label: building the labelled test programs"
  cmake --build "$dir" -j"$jobs" --target "tarvo_label_$label" || { status=1; return; }
  (cd "$dir" && ctest -L "$label" --output-on-failure -j"$jobs" --timeout 600) || status=1
}

run_fuzz() {
  local dir=build-fuzz
  if ! command -v clang++ >/dev/null; then
    echo "== fuzz: clang++ is missing (scripts/install-deps.sh --test installs it)"; status=1; return
  fi
  echo "== fuzz: configuring $dir"
  mkdir -p "$dir"
  if ! CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_FUZZ=ON \
       -DTARVO_SANITIZE=address -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_BENCH=OFF >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"; status=1; return
  fi
  cmake --build "$dir" -j"$jobs" --target tarvo_fuzz_targets || { status=1; return; }
  mkdir -p "$dir/artifacts" "$dir/logs"

  # Each fuzzer is single-threaded: run several side by side, each for the same time.
  local parallel=$(( jobs / 2 > 0 ? jobs / 2 : 1 ))
  local names=() src name
  for src in fuzz/*_fuzz.cpp; do
    [ -e "$src" ] || continue
    name=$(basename "$src" .cpp)
    mkdir -p "$dir/corpus/$name"
    rm -f "$dir/logs/$name.rc"
    echo "== fuzz: $name for ${fuzz_seconds}s"
    # A single allocation above 256 MB counts as a failure: no input of a few kilobytes may
    # make the program ask for that much.
    (
      TARVO_FUZZ_SEED_DIR="$dir/corpus/$name" "$dir/fuzz/$name" "$dir/corpus/$name" \
        -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -malloc_limit_mb=256 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$dir/artifacts/$name-" >"$dir/logs/$name.log" 2>&1
      echo $? >"$dir/logs/$name.rc"
    ) &
    names+=("$name")
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
  done
  wait
  for name in "${names[@]}"; do
    if [ "$(cat "$dir/logs/$name.rc" 2>/dev/null)" = 0 ]; then
      echo "== fuzz: $name passed ($(grep -m1 'stat::number_of_executed_units' "$dir/logs/$name.log" | awk '{print $2}') runs)"
    else
      echo "== fuzz: $name FAILED; the end of $dir/logs/$name.log:"
      tail -n 60 "$dir/logs/$name.log"
      status=1
    fi
  done
}

for pass in $passes; do
  case "$pass" in
    asan) run_label build-asan address asan ;;
    tsan) run_label build-tsan thread tsan ;;
    fuzz) run_fuzz ;;
    *) echo "unknown pass: $pass" >&2; status=1 ;;
  esac
done
exit $status
