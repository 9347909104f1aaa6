#!/usr/bin/env bash
# Throughput of the model digest (SHA-256 and SHA-1 through OpenSSL, the file read ahead on a second
# thread while the chunk before is hashed) on a 512 MB file, beside OpenSSL's in-memory speed on 1 MiB
# blocks (`openssl speed -evp ALGORITHM -bytes 1048576`), the ceiling, and beside sha256sum and sha1sum.
# The file is read once before timing, so that every run reads from the page cache and the figures
# compare hashing, not the disk. All figures are wall-clock speeds, the best of three runs, so that load
# from elsewhere on the machine disturbs them as little as it can.
# Usage: digest-vs-openssl.sh PATH/TO/digest_bench
set -euo pipefail

bench=$1
size_mib=512
work=$(mktemp -d "${TMPDIR:-/tmp}/quillvoce-digest-XXXXXX")
trap 'rm -rf "$work"' EXIT
file=$work/model.bin

head -c "${size_mib}M" /dev/urandom > "$file"
cat "$file" > /dev/null

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >"$work/load.txt"
QUILLVOCE_DIGEST_FILE=$file "$bench" --benchmark_repetitions=3 --benchmark_out="$work/ours.json" \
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

# Bytes per second hashed in memory, from the machine-readable line "+F:n:ALGORITHM:BYTES_PER_SECOND";
# -elapsed: by wall-clock time, like the figures above (by default it divides by processor time).
openssl_speed() {
  local run
  for run in 1 2 3; do
    openssl speed -elapsed -evp "$1" -bytes 1048576 -seconds 2 -mr 2>/dev/null |
      sed -n 's/^+F:[0-9]*:[^:]*:\([0-9.]*\)$/\1/p'
  done | sort -g | tail -n 1
}
sha256_openssl=$(openssl_speed sha256)
sha1_openssl=$(openssl_speed sha1)
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$work/load.txt"

python3 - "$work/ours.json" "$size_mib" "$sha256_seconds" "$sha1_seconds" "$sha256_openssl" "$sha1_openssl" <<'PY'
import json, sys
ours_file, size_mib = sys.argv[1], int(sys.argv[2])
sha256_s, sha1_s, sha256_o, sha1_o = map(float, sys.argv[3:7])
ours = {}
for b in json.load(open(ours_file))["benchmarks"]:
    if b.get("run_type") == "iteration" and "bytes_per_second" in b:
        name = b["name"].split("/")[1]
        ours[name] = max(ours.get(name, 0), b["bytes_per_second"] / 2**20)
print(f"Digest of a {size_mib} MiB file (page cache warm), MiB/s:")
print(f"{'':10}{'Quillvoce':>12}{'openssl speed':>15}{'ratio':>8}{'coreutils':>12}")
for name, tool_seconds, openssl in (("sha256", sha256_s, sha256_o), ("sha1", sha1_s, sha1_o)):
    memory = openssl / 2**20
    print(f"{name:10}{ours[name]:12.0f}{memory:15.0f}{ours[name] / memory:7.2f}x{size_mib / tool_seconds:12.0f}")
PY
cat "$work/load.txt"
