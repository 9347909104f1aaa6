#!/usr/bin/env bash
# Release to text of 10, 30 and 60 seconds of dictation with pauses, recognised whole against in segments
# while recorded, with the given whisper-cli on models shaped like base and small (made here with the
# fixtures' make-shaped-model.py); the work is segmented_recognition_bench's.
# Usage: recognition-segmented.sh PATH/TO/segmented_recognition_bench PATH/TO/libexec/quillvoce/whisper-cli
set -euo pipefail

bench=$1
program=$2
# shellcheck source=bench/recognition-settings.sh
. "$(dirname "$0")/recognition-settings.sh"

python3 "$fixtures/make-shaped-model.py" "$work" base small >/dev/null
"$bench" "$program" "$work"
