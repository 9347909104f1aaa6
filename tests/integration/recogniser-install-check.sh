#!/usr/bin/env bash
# `cmake --install` lays the recogniser out as the Debian package will: whisper-cli, its libraries,
# ggml's processor variants and its Vulkan backend (ggml-vulkan.so) together in libexec/quillvoce with the
# graphics device lister, each finding the others there through the run path $ORIGIN and nothing but the
# C and C++ runtimes (and, for the Vulkan backend, the Vulkan loader) through the system's library path;
# the installed whisper-cli, moved elsewhere and started from another directory, loads a processor variant
# from its own directory, loads the Vulkan backend it is pointed at there, and recognises; the moved
# lister lists Mesa's software device.
# Usage: recogniser-install-check.sh BUILD_DIR FIXTURES_DIR
set -euo pipefail

build=$1
fixtures=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quillvoce-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
dir=$work/prefix/libexec/quillvoce
program=$dir/whisper-cli
[ -x "$program" ] || { echo "FAIL: no whisper-cli in $dir" >&2; exit 1; }

shopt -s nullglob
libraries=("$dir"/*.so "$dir"/*.so.*)
variants=("$dir"/libggml-cpu-*.so)
[ ${#libraries[@]} -gt 0 ] || fail "no libraries beside whisper-cli"
[ ${#variants[@]} -gt 1 ] || fail "fewer than two processor variants: ${variants[*]}"
[ -f "$dir/ggml-vulkan.so" ] || fail "no Vulkan backend (ggml-vulkan.so) beside whisper-cli"
[ -x "$dir/quillvoce-graphics-devices" ] || fail "no graphics device lister beside whisper-cli"
echo "installed: $(cd "$dir" && echo *)"

[ "$(stat -c %a "$program")" = 755 ] || fail "whisper-cli has mode $(stat -c %a "$program"), not 755"
# The C and C++ runtimes, the only libraries the system provides.
system_libraries='^(linux-vdso\.so\.1|ld-linux-x86-64\.so\.2|libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1)$'
for file in "$program" "${libraries[@]}"; do
  name=${file##*/}
  if [ "$file" != "$program" ] && [ "$(stat -c %a "$file")" != 644 ]; then
    fail "$name has mode $(stat -c %a "$file"), not 644"
  fi
  runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  # shellcheck disable=SC2016 # the literal $ORIGIN
  [ "$runpath" = '$ORIGIN' ] || fail "$name has the run path '$runpath', not \$ORIGIN"
  if readelf -d "$file" | grep -q '(RPATH)'; then fail "$name has an RPATH"; fi
  allowed=$system_libraries
  if [ "$name" = ggml-vulkan.so ]; then
    allowed='^(linux-vdso\.so\.1|ld-linux-x86-64\.so\.2|libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|libvulkan\.so\.1)$'
    readelf -d "$file" | grep -q 'NEEDED.*\[libvulkan\.so\.1\]' || fail "$name does not need the Vulkan loader"
  fi
  # Every library it needs resolves beside it, or is a runtime library of the system.
  while read -r needed arrow resolved _; do
    [ "$arrow" = "=>" ] || continue
    if [ "$resolved" = "not" ]; then
      fail "$name needs $needed, which is not found"
    elif [ "$(dirname "$resolved")" = "$dir" ]; then
      continue
    elif ! [[ $needed =~ $allowed ]]; then
      fail "$name finds $needed through the system's library path: $resolved"
    fi
  done < <(env -u LD_LIBRARY_PATH ldd "$file")
done

# Relocated, as a package installs it under another prefix, and started from elsewhere; pointed at the
# Vulkan backend as Quillvoce points it, with no device to use (a run on one is the engine tests' work).
mv "$dir" "$work/moved"
mkdir "$work/elsewhere"
if ! (cd "$work/elsewhere" && env -u LD_LIBRARY_PATH GGML_BACKEND_PATH="$work/moved/ggml-vulkan.so" \
      GGML_VK_VISIBLE_DEVICES= "$work/moved/whisper-cli" -m "$fixtures/for-tests-ggml-tiny.bin" \
      -f "$fixtures/jfk.wav" -l en -t 1 -ac 512 -otxt -of "$work/out" 2>"$work/stderr.txt" >/dev/null); then
  fail "the installed whisper-cli failed: $(tail -n 1 "$work/stderr.txt")"
fi
loaded=$(sed -n 's/^load_backend: loaded CPU backend from //p' "$work/stderr.txt")
case $loaded in
  "$work/moved/libggml-cpu-"*.so) echo "processor variant: ${loaded##*/}" ;;
  *) fail "no processor variant was loaded from whisper-cli's directory (loaded: '${loaded}')" ;;
esac
grep -q "^load_backend: loaded Vulkan backend from $work/moved/ggml-vulkan.so\$" "$work/stderr.txt" ||
  fail "the Vulkan backend was not loaded from whisper-cli's directory"
grep -m1 '^system_info:' "$work/stderr.txt" || fail "whisper-cli printed no system_info line"
[ -f "$work/out.txt" ] || fail "whisper-cli wrote no text file"
listing=$(cd "$work/elsewhere" && env -u LD_LIBRARY_PATH "$work/moved/quillvoce-graphics-devices") ||
  fail "the moved device lister failed"
[[ $listing == *$'\tcpu\tllvmpipe'* ]] || fail "the moved device lister did not list Mesa's software device: $listing"

[ "$failures" -eq 0 ]
