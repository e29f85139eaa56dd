#!/bin/sh
# run_target.sh BINARY SOURCE_DIR NAME MAX_LEN RUNS WORK_DIR
# Replays the target's seeds and past findings, then runs RUNS new executions from them with
# a fixed seed. New inputs go to a scratch corpus in WORK_DIR, never into the repository.
set -eu
binary=$1 source=$2 name=$3 max_len=$4 runs=$5 work=$6
scratch=$work/$name
rm -rf "$scratch" && mkdir -p "$scratch/corpus" "$scratch/findings"
set -- "$scratch/corpus" "$source/corpus/$name"
[ -d "$source/regressions/$name" ] && set -- "$@" "$source/regressions/$name"
exec "$binary" -runs="$runs" -seed=1 -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -dict="$source/dict/$name.dict" -artifact_prefix="$scratch/findings/" -print_final_stats=1 "$@"
