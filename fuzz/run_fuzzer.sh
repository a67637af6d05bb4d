#!/bin/sh
# Runs one libFuzzer target for a bounded time: new inputs go to a scratch corpus, the seeds in the
# repository are only read. A fixed seed makes a failing run repeatable. Exit status is the fuzzer's, so
# a crash or a leak fails the test.
set -eu
fuzzer=$1 seeds=$2 work=$3 seconds=$4
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
[ -d "$seeds" ] || mkdir -p "$seeds"
exec "$fuzzer" -seed=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds"
