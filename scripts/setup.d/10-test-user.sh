#!/usr/bin/env bash
# The Wayland tests run their compositor (sway, which will not run as root) as this unprivileged user when
# the tests run as root.
set -euo pipefail

user=quillvoce-test
if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
if ! getent passwd "$user" >/dev/null; then
  "${SUDO[@]}" useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
  echo "setup: made the test user $user"
fi
