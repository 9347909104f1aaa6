#!/usr/bin/env bash
# Recognition time of jfk.wav (11 s) with models shaped like base and small, run with the engine's own
# argument list, on the processor and through the Vulkan backend on the graphics processor Quillvoce
# chooses (the first discrete one, else the first integrated one, as quillvoce-graphics-devices lists
# them). Without one it says "no graphics processor" and, only as a check that the Vulkan path works,
# runs the stub model once on Mesa's software device; that figure is no speed.
# Usage: recognition-on-graphics.sh PATH/TO/libexec/quillvoce/whisper-cli
# Environment: QUILLVOCE_BENCH_RUNS (runs per model and device, default 5), QUILLVOCE_BENCH_THREADS
# (default: what the engine passes on this machine, the cores less two, between 1 and 4).
set -euo pipefail

program=$1
dir=$(cd "$(dirname "$program")" && pwd)
# shellcheck source=bench/recognition-settings.sh
. "$(dirname "$0")/recognition-settings.sh"

listing=$("$dir/quillvoce-graphics-devices")
echo "Vulkan devices:"
echo "${listing:-  none}" | sed 's/^/  /'
chosen=$(awk -F'\t' '$2 == "discrete" {print $1; exit}' <<<"$listing")
[ -n "$chosen" ] || chosen=$(awk -F'\t' '$2 == "integrated" {print $1; exit}' <<<"$listing")

# One run with the engine's arguments: `run MODEL processor` as after a fallback ("-ng", no backend), or
# `run MODEL DEVICE` through the Vulkan backend on the device numbered DEVICE; prints "elapsed user system".
run() {
  local model=$1 device=$2 setting=(-u GGML_BACKEND_PATH) extra=(-ng)
  if [ "$device" != processor ]; then
    setting=(GGML_BACKEND_PATH="$dir/ggml-vulkan.so" GGML_VK_VISIBLE_DEVICES="$device")
    extra=()
  fi
  /usr/bin/time -f "%e %U %S" -o "$work/time.txt" env "${setting[@]}" "$program" -m "$model" \
    -f "$fixtures/jfk.wav" -l en -t "$threads" -bs 1 -bo 1 -np -nt -otxt -of "$work/out" -ac 1024 \
    "${extra[@]}" 2>"$work/stderr.txt" >/dev/null || {
    echo "whisper-cli failed: $(tail -n 1 "$work/stderr.txt")" >&2
    exit 1
  }
  cat "$work/time.txt"
}

if [ -z "$chosen" ]; then
  echo "Vulkan: no graphics processor"
  software=$(awk -F'\t' '$2 == "cpu" {print $1; exit}' <<<"$listing")
  if [ -n "$software" ]; then
    timing=$(run "$fixtures/for-tests-ggml-tiny.bin" "$software")
    grep -q '^load_backend: loaded Vulkan backend' "$work/stderr.txt" || {
      echo "the Vulkan backend was not loaded" >&2
      exit 1
    }
    echo "Vulkan path check on Mesa's software device (stub model; not a speed): ran in ${timing%% *} s"
  fi
  exit 0
fi

python3 "$fixtures/make-shaped-model.py" "$work" base small >/dev/null
for model in base small; do
  for ((i = 1; i <= runs; i++)); do
    # Assigned first, so that a failed run ends the script.
    timing=$(run "$work/shaped-$model.bin" processor)
    echo "$model processor $timing" >>"$work/times.txt"
    timing=$(run "$work/shaped-$model.bin" "$chosen")
    echo "$model vulkan $timing" >>"$work/times.txt"
  done
done
name=$(awk -F'\t' -v index_="$chosen" '$1 == index_ {print $3}' <<<"$listing")
python3 - "$work/times.txt" "$threads" "$runs" "$name" <<'PY'
import statistics, sys
times, threads, runs, name = sys.argv[1:5]
wall = {}
for line in open(times):
    model, device, elapsed, _user, _system = line.split()
    wall.setdefault((model, device), []).append(float(elapsed))
print(f"Recognition of jfk.wav (11 s, -ac 1024), seconds, median of {runs} runs; processor: {threads} thread(s), "
      f"Vulkan: {name}")
print(f"{'model':8}{'processor':>11}{'Vulkan':>9}{'speed-up':>10}")
for model in ("base", "small"):
    p = statistics.median(wall[(model, "processor")])
    v = statistics.median(wall[(model, "vulkan")])
    print(f"{model:8}{p:11.2f}{v:9.2f}{p / v:9.1f}x")
PY
