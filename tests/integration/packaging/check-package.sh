#!/usr/bin/env bash
# Checks the Debian package that CPack made of a build tree: the files it installs and nothing else, its
# dependencies (from dpkg-shlibdeps, plus those named by hand), a desktop entry and AppStream metadata that
# their validators accept, and a program that runs from the unpacked tree.
#
#   check-package.sh PACKAGE_DIR
set -euo pipefail

packages=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillvoce-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "check-package: $1" >&2
  exit 1
}

debs=("$packages"/quillvoce_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single quillvoce_*_amd64.deb was made"
deb=${debs[0]}

# The recogniser's own directory holds whisper-cli with its libraries and processor variants, which
# recogniser-install-check.sh checks; everything else is listed here exactly.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | grep -v '^./usr/libexec/quillvoce/lib' | sort)
expected=$(printf '%s\n' \
  ./usr/bin/quillvoce \
  ./usr/libexec/quillvoce/ggml-vulkan.so \
  ./usr/libexec/quillvoce/quillvoce-graphics-devices \
  ./usr/libexec/quillvoce/whisper-cli \
  ./usr/share/applications/com.local.quillvoce.desktop \
  ./usr/share/icons/hicolor/scalable/apps/quillvoce.svg \
  ./usr/share/icons/hicolor/symbolic/apps/quillvoce-idle-symbolic.svg \
  ./usr/share/icons/hicolor/symbolic/apps/quillvoce-recording-symbolic.svg \
  ./usr/share/icons/hicolor/symbolic/apps/quillvoce-transcribing-symbolic.svg \
  ./usr/share/metainfo/com.local.quillvoce.metainfo.xml | sort)
[ "$files" = "$expected" ] || fail "the package holds
$files
instead of
$expected"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libqt6core6 libqt6quick6 libqt6widgets6 libpulse0 libcanberra0 libxcb-xtest0 \
  qml6-module-qtquick qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript \
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-window libqt6svg6 xdg-utils \
  libvulkan1; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done

dpkg-deb -x "$deb" "$scratch/root"
desktop-file-validate "$scratch/root/usr/share/applications/com.local.quillvoce.desktop" ||
  fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$scratch/root/usr/share/metainfo/com.local.quillvoce.metainfo.xml" ||
  fail "appstreamcli rejects the metadata"
version=$("$scratch/root/usr/bin/quillvoce" --version) || fail "the unpacked program does not run"
[[ "$version" == "Quillvoce $(dpkg-deb -f "$deb" Version | cut -d- -f1) "* ]] || fail "the program says: $version"
[ -x "$scratch/root/usr/libexec/quillvoce/whisper-cli" ] || fail "whisper-cli is not executable"
ls "$scratch"/root/usr/libexec/quillvoce/libggml-cpu-*.so >/dev/null 2>&1 ||
  fail "the recogniser's processor variants are missing"
"$scratch/root/usr/libexec/quillvoce/whisper-cli" --help >/dev/null 2>&1 || fail "the unpacked recogniser does not run"
[[ ", $(dpkg-deb -f "$deb" Recommends)," == *", mesa-vulkan-drivers,"* ]] ||
  fail "Recommends lacks mesa-vulkan-drivers: $(dpkg-deb -f "$deb" Recommends)"
echo "check-package: $(basename "$deb") is complete"
