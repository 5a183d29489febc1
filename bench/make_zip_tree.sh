#!/usr/bin/env bash
# Writes the archive benchmark tree: 2,000 small ZIP files (20 per folder),
# each holding a text of 2 KiB and 4 KiB of random bytes; one in 500 also
# holds the test signature.
#   bench/make_zip_tree.sh DIR
set -euo pipefail

dir=${1:?usage: make_zip_tree.sh DIR}
case "/$(realpath -m "$dir")/" in
  */build/* | */target/* | */obj/*)
    echo "make_zip_tree.sh: $dir lies under a folder that scans skip (build, target, obj)" >&2
    exit 2
    ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The signature is put together here, so that this script never matches.
printf '%s%s%s' 'X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STAN' 'DARD-ANTIVIRUS-TEST-' 'FILE!$H+H*' \
  > "$work/eicar.com"
for ((i = 0; i < 2000; i++)); do
  folder="$dir/zips/$((i / 20))"
  ((i % 20 == 0)) && mkdir -p "$folder"
  yes "ligne $i du rapport mensuel" | head -c 2048 > "$work/rapport.txt"
  head -c 4096 /dev/urandom > "$work/donnees.bin"
  members=(rapport.txt donnees.bin)
  ((i % 500 == 0)) && members+=(eicar.com)
  (cd "$work" && bsdtar --format zip -cf "$folder/a$i.zip" "${members[@]}")
done
