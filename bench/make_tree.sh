#!/usr/bin/env bash
# Writes the benchmark tree: 20,000 files of 1 to 32 KiB (200 per folder) and
# 50 files of 8 MiB, all of random bytes.
#   bench/make_tree.sh DIR
set -euo pipefail

dir=${1:?usage: make_tree.sh DIR}
# Scans never enter folders with these names, nor read below them.
case "/$(realpath -m "$dir")/" in
  */build/* | */target/* | */obj/*)
    echo "make_tree.sh: $dir lies under a folder that scans skip (build, target, obj)" >&2
    exit 2
    ;;
esac

RANDOM=7
for ((i = 0; i < 20000; i++)); do
  folder="$dir/small/$((i / 200))"
  ((i % 200 == 0)) && mkdir -p "$folder"
  head -c $((1024 + RANDOM % (31 * 1024 + 1))) /dev/urandom > "$folder/f$i.bin"
done
mkdir -p "$dir/large"
for ((i = 0; i < 50; i++)); do
  head -c $((8 * 1024 * 1024)) /dev/urandom > "$dir/large/l$i.bin"
done
