#!/usr/bin/env bash
# Builds the recogniser Quillvoce ships (whisper-cli choosing its processor variant at run time) into the
# per-user build cache, unless an identical build is there already; see scripts/build-recogniser.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$("$root/scripts/build-recogniser" dispatching)
echo "recogniser: whisper-cli is up to date in $dir"
