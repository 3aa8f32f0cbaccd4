#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for ORVALIN_FUZZ_SECONDS (15 by
# default), starting from the seeds in tests/fuzz/seeds. Any crash, hang or failed check stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh fuzz
seconds="${ORVALIN_FUZZ_SECONDS:-15}"
echo "== build (fuzz)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
# Absolute paths: a target may change its working directory (the CLI's keeps its files in a scratch
# folder).
root="$PWD"
bin="$root/build/fuzz/tests/fuzz"
for target in image_file hex_keys cli_arguments bridge_replies; do
    corpus="$root/build/fuzz/corpus/$target"
    mkdir -p "$corpus"
    echo "== fuzz_$target for ${seconds} s"
    log="$root/build/fuzz/fuzz_$target.log"
    if ! "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$root/build/fuzz/" "$corpus" "$root/tests/fuzz/seeds/$target" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "fuzz_$target failed; the input is named above" >&2
        exit 1
    fi
    grep -E "^#[0-9]+[[:space:]]+DONE" "$log" | tail -n 1
    grep -E "^stat::(number_of_executed_units|average_exec_per_sec)" "$log"
done
