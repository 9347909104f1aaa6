# Sourced by the recognition benchmarks: where the fixtures are, how many runs, how many threads (what the
# engine passes on this machine unless QUILLVOCE_BENCH_THREADS says otherwise: the cores less two, between
# 1 and 4), and a scratch folder removed at the end.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fixtures=$root/../shared/fixtures
runs=${QUILLVOCE_BENCH_RUNS:-5}
cores=$(nproc)
engine_threads=$((cores - 2 < 1 ? 1 : (cores - 2 > 4 ? 4 : cores - 2)))
threads=${QUILLVOCE_BENCH_THREADS:-$engine_threads}
work=$(mktemp -d "${TMPDIR:-/tmp}/quillvoce-recognition-XXXXXX")
trap 'rm -rf "$work"' EXIT
