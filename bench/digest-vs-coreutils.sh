#!/usr/bin/env bash
# Throughput of the model digest (SHA-256 and SHA-1, 1 MiB chunks through OpenSSL) against sha256sum
# and sha1sum on the same 512 MB file. The file is read once before timing, so that every run reads
# from the page cache and the figures compare hashing, not the disk.
# Usage: digest-vs-coreutils.sh PATH/TO/digest_bench
set -euo pipefail

bench=$1
size_mib=512
work=$(mktemp -d "${TMPDIR:-/tmp}/quillvoce-digest-XXXXXX")
trap 'rm -rf "$work"' EXIT
file=$work/model.bin

head -c "${size_mib}M" /dev/urandom > "$file"
cat "$file" > /dev/null

QUILLVOCE_DIGEST_FILE=$file "$bench" --benchmark_format=json --benchmark_out="$work/ours.json" \
  --benchmark_out_format=json > /dev/null

# Best of three runs of each coreutils tool, in seconds.
best_seconds() {
  local best="" run seconds
  for run in 1 2 3; do
    seconds=$( { TIMEFORMAT=%R; time "$1" "$file" > /dev/null; } 2>&1 )
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
  done
  echo "$best"
}
sha256_seconds=$(best_seconds sha256sum)
sha1_seconds=$(best_seconds sha1sum)

python3 - "$work/ours.json" "$size_mib" "$sha256_seconds" "$sha1_seconds" <<'PY'
import json, sys
ours_file, size_mib, sha256_s, sha1_s = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
ours = {b["name"].split("/")[1]: b["bytes_per_second"] / 2**20
        for b in json.load(open(ours_file))["benchmarks"] if "bytes_per_second" in b}
print(f"Digest of a {size_mib} MiB file (page cache warm), MiB/s:")
print(f"{'':10}{'Quillvoce':>12}{'coreutils':>12}")
for name, tool_seconds in (("sha256", sha256_s), ("sha1", sha1_s)):
    print(f"{name:10}{ours[name]:12.0f}{size_mib / tool_seconds:12.0f}")
PY
