#!/usr/bin/env bash
# Throughput of the model digest (SHA-256 and SHA-1 through OpenSSL, the file read ahead on a second
# thread while the chunk before is hashed) on a 512 MB file, beside OpenSSL's in-memory speed on 1 MiB
# blocks (`openssl speed -evp ALGORITHM -bytes 1048576`), the ceiling, and beside sha256sum and sha1sum.
# The file is read once before timing, so that every run reads from the page cache and the figures
# compare hashing, not the disk. Each speed is the best of three runs, by wall-clock time and by processor
# time (the whole process's, the reading thread included), which load from elsewhere on the machine
# disturbs far less; and by the processor time of the hashing thread alone, which shows whether reading
# still slows hashing down.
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

# Best of three runs of each coreutils tool: wall-clock and processor seconds.
best_seconds() {
  local run
  for run in 1 2 3; do
    { TIMEFORMAT='%R %U %S'; time "$1" "$file" > /dev/null; } 2>&1 | awk '{ print $1, $2 + $3 }'
  done | awk 'NR == 1 || $1 < wall { wall = $1 } NR == 1 || $2 < cpu { cpu = $2 } END { print wall ":" cpu }'
}
sha256_seconds=$(best_seconds sha256sum)
sha1_seconds=$(best_seconds sha1sum)

# Bytes per second hashed in memory, from the machine-readable line "+F:n:ALGORITHM:BYTES_PER_SECOND";
# with -elapsed by wall-clock time, without it by processor time.
openssl_speed() {
  local run
  for run in 1 2 3; do
    openssl speed ${2:-} -evp "$1" -bytes 1048576 -seconds 2 -mr 2>/dev/null |
      sed -n 's/^+F:[0-9]*:[^:]*:\([0-9.]*\)$/\1/p'
  done | sort -g | tail -n 1
}
sha256_openssl="$(openssl_speed sha256 -elapsed):$(openssl_speed sha256)"
sha1_openssl="$(openssl_speed sha1 -elapsed):$(openssl_speed sha1)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$work/load.txt"

python3 - "$work/ours.json" "$size_mib" "$sha256_seconds" "$sha1_seconds" "$sha256_openssl" "$sha1_openssl" <<'PY'
import json, sys
ours_file, size_mib = sys.argv[1], int(sys.argv[2])
pairs = [tuple(map(float, arg.split(":"))) for arg in sys.argv[3:7]]
sha256_s, sha1_s, sha256_o, sha1_o = pairs
wall, cpu, hashing = {}, {}, {}
for b in json.load(open(ours_file))["benchmarks"]:
    if b.get("run_type") == "iteration" and "bytes_per_second" in b:
        name = b["name"].split("/")[1]
        wall[name] = max(wall.get(name, 0), b["bytes_per_second"] / 2**20)
        cpu[name] = max(cpu.get(name, 0), size_mib / (b["cpu_time"] / 1000))
        hashing[name] = max(hashing.get(name, 0), b["hashing_thread_bytes_per_second"] / 2**20)
print(f"Digest of a {size_mib} MiB file (page cache warm), MiB/s, best of 3:")
print(f"{'':8}{'by wall-clock time':^44}{'by processor time':^44}")
print(f"{'':8}" + f"{'Quillvoce':>11}{'openssl speed':>15}{'ratio':>7}{'coreutils':>11}" * 2)
for name, tool, openssl in (("sha256", sha256_s, sha256_o), ("sha1", sha1_s, sha1_o)):
    line = f"{name:8}"
    for ours, memory, seconds in ((wall[name], openssl[0], tool[0]), (cpu[name], openssl[1], tool[1])):
        memory /= 2**20
        line += f"{ours:11.0f}{memory:15.0f}{ours / memory:6.2f}x{size_mib / seconds:11.0f}"
    print(line)
print("The hashing thread alone, by its own processor time (reading runs on the other thread):")
for name, openssl in (("sha256", sha256_o), ("sha1", sha1_o)):
    memory = openssl[1] / 2**20
    print(f"{name:8}{hashing[name]:11.0f}{memory:15.0f}{hashing[name] / memory:6.2f}x")
PY
cat "$work/load.txt"
