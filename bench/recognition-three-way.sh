#!/usr/bin/env bash
# Recognition time of jfk.wav (11 s) with models shaped like base and small, run with the engine's own
# argument list, by three builds of whisper-cli in one run: the former static AVX2 build, the dispatching
# build Quillvoce ships (the one given), and a build for this machine's own processor. The two others
# are built into the recogniser cache when missing (scripts/build-recogniser; minutes each, once).
# Runs alternate between the builds, so that load from elsewhere falls on all three alike; beside the
# wall-clock time, the processor time of each run is given, which load from elsewhere disturbs far less.
# Usage: recognition-three-way.sh PATH/TO/libexec/quillvoce/whisper-cli
# Environment: QUILLVOCE_BENCH_RUNS (runs per build and model, default 5), QUILLVOCE_BENCH_THREADS
# (default: what the engine passes on this machine, the cores less two, between 1 and 4).
set -euo pipefail

dispatching=$1
# shellcheck source=bench/recognition-settings.sh
. "$(dirname "$0")/recognition-settings.sh"

# The other two builds, timed when they have to be made.
build() {
  local flavour=$1 started dir
  started=$(date +%s)
  dir=$("$root/scripts/build-recogniser" "$flavour")
  if [ $(($(date +%s) - started)) -gt 5 ]; then
    echo "built the $flavour whisper-cli in $(($(date +%s) - started)) s" >&2
  fi
  echo "$dir/whisper-cli"
}
static=$(build static-avx2)
native=$(build native)
names=(static-avx2 dispatching native)
programs=("$static" "$dispatching" "$native")

python3 "$fixtures/make-shaped-model.py" "$work" base small >/dev/null

# What each build runs on: the processor variant it loaded (the dispatching build only) and its
# system_info line, from a run with the stub model and diagnostics on.
for i in "${!names[@]}"; do
  "${programs[$i]}" -m "$fixtures/for-tests-ggml-tiny.bin" -f "$fixtures/jfk.wav" -l en -t "$threads" \
    -otxt -of "$work/info" >/dev/null 2>"$work/info.log"
  variant=$(sed -n 's/^load_backend: loaded CPU backend from .*\/\(libggml-cpu-.*\.so\)$/\1/p' "$work/info.log")
  echo "${names[$i]}: ${variant:-linked in}"
  echo "  $(grep -m1 '^system_info:' "$work/info.log")"
done

# The engine's argument list for an 11-second recording (its audio context is 1024).
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >"$work/load.txt"
for model in base small; do
  for ((run = 1; run <= runs; run++)); do
    for i in "${!names[@]}"; do
      /usr/bin/time -f "%e %U %S" -o "$work/time.txt" \
        "${programs[$i]}" -m "$work/shaped-$model.bin" -f "$fixtures/jfk.wav" -l en -t "$threads" \
        -bs 1 -bo 1 -np -nt -otxt -of "$work/out" -ac 1024 2>"$work/stderr.txt" >/dev/null || {
        echo "${names[$i]} failed: $(tail -n 1 "$work/stderr.txt")" >&2
        exit 1
      }
      echo "$model ${names[$i]} $(cat "$work/time.txt")" >>"$work/times.txt"
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$work/load.txt"

python3 - "$work/times.txt" "$threads" "$runs" <<'PY'
import statistics, sys
times, threads, runs = sys.argv[1], sys.argv[2], sys.argv[3]
wall, cpu = {}, {}
for line in open(times):
    model, build, elapsed, user, system = line.split()
    wall.setdefault((model, build), []).append(float(elapsed))
    cpu.setdefault((model, build), []).append(float(user) + float(system))
print(f"Recognition of jfk.wav (11 s, -ac 1024, {threads} thread(s)), seconds, median of {runs} runs:")
print(f"{'model':8}{'build':14}{'wall':>8}{'vs native':>11}{'processor':>11}{'vs native':>11}")
for model in ("base", "small"):
    native_wall = statistics.median(wall[(model, "native")])
    native_cpu = statistics.median(cpu[(model, "native")])
    for build in ("static-avx2", "dispatching", "native"):
        w = statistics.median(wall[(model, build)])
        c = statistics.median(cpu[(model, build)])
        print(f"{model:8}{build:14}{w:8.2f}{w / native_wall:10.2f}x{c:11.2f}{c / native_cpu:10.2f}x")
PY
cat "$work/load.txt"
