#!/usr/bin/env bash
# kwin_wayland is installed with a file capability (to raise its own resource limits) that containers and
# CI machines may not grant, and then it cannot start at all ("Operation not permitted"); the headless
# KWin of the Wayland tests runs without it. Only where it cannot start: a KWin that runs is left alone.
set -euo pipefail

kwin=/usr/bin/kwin_wayland
if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
if [ -x "$kwin" ] && [ -n "$(getcap "$kwin" 2>/dev/null)" ] && ! "$kwin" --version >/dev/null 2>&1; then
  "${SUDO[@]}" setcap -r "$kwin"
  echo "setup: took from $kwin the file capability that this machine does not let it start with"
fi
