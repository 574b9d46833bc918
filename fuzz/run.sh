#!/usr/bin/env bash
# Runs every fuzz target of BUILD_DIR for SECONDS each, starting from its seed corpus in the tree.
# New inputs go to a working corpus under BUILD_DIR (the tree's seeds stay as they are); a crash,
# leak or broken invariant stops with the input saved under BUILD_DIR/findings/<target>/.
set -euo pipefail
build=${1:?usage: fuzz/run.sh BUILD_DIR SECONDS}
seconds=${2:?usage: fuzz/run.sh BUILD_DIR SECONDS}
here=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM=offscreen
failed=0
for seeds in "$here"/corpus/*/; do
    name=$(basename "$seeds")
    binary="$build/fuzz/fuzz_$name"
    [ -x "$binary" ] || { echo "fuzz: $binary is missing" >&2; exit 1; }
    work="$build/fuzz-corpus/$name"
    findings="$build/findings/$name"
    mkdir -p "$work" "$findings"
    log="$build/fuzz-$name.log"
    if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$work" "$seeds" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        echo "fuzz_$name: ${runs:-?} executions in ${seconds}s, nothing found"
    else
        echo "fuzz_$name: FAILED, see $log and $findings/" >&2
        tail -40 "$log" >&2
        failed=1
    fi
done
exit $failed
