#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/) with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer and runs each for a bounded time, starting
# from the checked-in seeds and earlier failures. An input that fails is
# copied to tests/fuzz/regressions/<target>/, where the fuzz_replay_tests
# test replays it in every ordinary build; the script then fails.
#   scripts/fuzz.sh                      about a minute in all
#   FUZZ_SECONDS=600 scripts/fuzz.sh     longer
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
total=${FUZZ_SECONDS:-60}
log=$build/build.log
mkdir -p "$build"

source "$root/scripts/install_missing.sh"
install_missing clang libclang-rt-14-dev cmake make pkg-config \
  libcurl4-openssl-dev libxml2-dev libgtest-dev libgmock-dev libcpp-httplib-dev \
  libpcre2-dev libtomlplusplus-dev libzip-dev libdeflate-dev libopencc-dev

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBOOKSPIDER_BUILD_GUI=OFF -DBOOKSPIDER_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >"$log" 2>&1 || { cat "$log"; exit 1; }

# Seconds per target: the chapter page, the most involved, gets the most.
targets=(chapter_page:20 list_pages:15 folder_name:10 form_field:10 channel_file:10 charset:10
  channel_learning:15 search_learning:10)
cmake --build "$build" -j2 --target fuzz_chapter_page fuzz_list_pages fuzz_folder_name \
  fuzz_form_field fuzz_channel_file fuzz_charset fuzz_channel_learning fuzz_search_learning >>"$log" 2>&1 || { tail -40 "$log"; exit 1; }

failed=0
for entry in "${targets[@]}"; do
  target=${entry%%:*}
  seconds=$((total * ${entry#*:} / 100))
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  seeds=$root/tests/fuzz/seeds/$target
  regressions=$root/tests/fuzz/regressions/$target
  mkdir -p "$corpus" "$artifacts" "$regressions"
  echo "== $target: ${seconds} s"
  status=0
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "$seeds" "$regressions" >"$artifacts.log" 2>&1 || status=$?
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|^Done" "$artifacts.log" || true
  if ((status)); then
    failed=1
    tail -30 "$artifacts.log"
    for input in "$artifacts"/*; do
      [ -f "$input" ] || continue
      cp "$input" "$regressions/"
      echo "kept $regressions/$(basename "$input")"
    done
  fi
done
exit $failed
