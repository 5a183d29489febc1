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
# One read of the random source for every archive's data member.
head -c $((2000 * 4096)) /dev/urandom | split -b 4096 -a 4 -d - "$work/data-"
for ((i = 0; i < 2000; i++)); do
  folder="$dir/zips/$((i / 20))"
  ((i % 20 == 0)) && mkdir -p "$folder"
  mkdir -p "$work/$i"
  # Cut here, not by a pipe: a writer ended by a closed pipe fails the script.
  report=$(printf 'ligne %d du rapport mensuel\n' $(seq 1 80))
  printf '%s' "${report:0:2048}" > "$work/$i/rapport.txt"
  mv "$work/data-$(printf '%04d' "$i")" "$work/$i/donnees.bin"
  members=(rapport.txt donnees.bin)
  if ((i % 500 == 0)); then
    cp "$work/eicar.com" "$work/$i/"
    members+=(eicar.com)
  fi
  bsdtar --format zip -C "$work/$i" -cf "$folder/a$i.zip" "${members[@]}"
done
