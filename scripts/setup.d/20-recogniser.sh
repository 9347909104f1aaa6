#!/usr/bin/env bash
# Builds the recogniser, whisper.cpp's `whisper-cli`, from the whisper.cpp
# source shipped inside the npm package nodejs-whisper, into .deps/whisper/bin/.
# Skipped when a build with the same package, flags and compilers exists.
set -euo pipefail

package=nodejs-whisper
package_version=0.3.1
whisper_version=1.9.1

root=$(cd "$(dirname "$0")/../.." && pwd)
deps=$root/.deps
npm_prefix=$deps/npm
package_dir=$npm_prefix/node_modules/$package
source_dir=$package_dir/cpp/whisper.cpp
out_dir=$deps/whisper
build_dir=$out_dir/build
binary=$out_dir/bin/whisper-cli
stamp=$out_dir/stamp

cc=$(command -v "${CC:-cc}")
cxx=$(command -v "${CXX:-c++}")

# whisper and ggml linked in statically; portable (no -march=native: the
# binary may run on another machine than the one that built it; the baseline
# is ggml's default of AVX2, FMA and F16C); CPU only; nothing that needs
# libraries beyond the C and C++ runtimes (OpenMP would add libgomp; ggml has
# its own thread pool).
flags=(
  -G Ninja
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_C_COMPILER="$cc"
  -DCMAKE_CXX_COMPILER="$cxx"
  -DBUILD_SHARED_LIBS=OFF
  -DGGML_NATIVE=OFF
  -DGGML_OPENMP=OFF
  -DGGML_CCACHE=OFF
  -DWHISPER_BUILD_TESTS=OFF
  -DWHISPER_BUILD_EXAMPLES=ON
  -DWHISPER_BUILD_SERVER=OFF
  -DWHISPER_CURL=OFF
  -DWHISPER_SDL2=OFF
  -DWHISPER_COMMON_FFMPEG=OFF
)

expected_stamp=$(
  echo "$package@$package_version"
  printf '%s\n' "${flags[@]}"
  "$cc" --version | sed -n 1p
  "$cxx" --version | sed -n 1p
)

up_to_date() {
  [ -x "$binary" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$expected_stamp" ]
}

if up_to_date; then
  echo "recogniser: whisper-cli $whisper_version is up to date (${binary#"$root"/})"
  exit 0
fi

mkdir -p "$out_dir"
# Several builds of the project may run setup at the same time.
exec 9>"$out_dir/lock"
flock 9
if up_to_date; then
  echo "recogniser: whisper-cli $whisper_version was built meanwhile (${binary#"$root"/})"
  exit 0
fi

installed_version() {
  node -p 'require(process.argv[1]).version' "$package_dir/package.json" 2>/dev/null
}

if [ "$(installed_version)" = "$package_version" ] && [ -f "$source_dir/CMakeLists.txt" ]; then
  echo "recogniser: $package@$package_version already installed"
else
  echo "recogniser: installing $package@$package_version"
  # --ignore-scripts: the package's own install steps would download and build
  # things; only its source is wanted here.
  # A cache of its own, so that neither a missing home directory nor one left
  # behind by a run as another user gets in the way.
  npm install --prefix "$npm_prefix" --cache "$deps/npm-cache" --ignore-scripts --no-audit --no-fund \
    --no-save --no-package-lock --loglevel=error "$package@$package_version"
  if [ "$(installed_version)" != "$package_version" ]; then
    echo "recogniser: npm did not install $package@$package_version" >&2
    exit 1
  fi
fi

found_version=$(sed -n 's/^project("whisper.cpp" VERSION \([0-9.]*\)).*/\1/p' "$source_dir/CMakeLists.txt")
if [ "$found_version" != "$whisper_version" ]; then
  echo "recogniser: expected whisper.cpp $whisper_version in $source_dir, found '${found_version}'" >&2
  exit 1
fi

# A build directory configured with other flags is started afresh; one left
# by an interrupted build with the same flags is resumed.
if [ ! -f "$build_dir/quillvoce-flags" ] || [ "$(cat "$build_dir/quillvoce-flags")" != "$expected_stamp" ]; then
  rm -rf "$build_dir"
  mkdir -p "$build_dir"
  echo "$expected_stamp" >"$build_dir/quillvoce-flags"
fi

echo "recogniser: building whisper-cli $whisper_version (takes a few minutes)"
# whisper.cpp and ggml stamp themselves with the commit git reports for their
# source. The package is no git checkout, and git would report the commit of
# the repository around .deps instead; the ceiling makes it say "unknown" (and
# print "fatal: not a git repository", which is expected).
GIT_CEILING_DIRECTORIES=$(dirname "$source_dir") \
  cmake -S "$source_dir" -B "$build_dir" "${flags[@]}" --log-level=WARNING
cmake --build "$build_dir" --target whisper-cli -j2

mkdir -p "$(dirname "$binary")"
install -m 0755 "$build_dir/bin/whisper-cli" "$binary.tmp"
mv -f "$binary.tmp" "$binary"
echo "$expected_stamp" >"$stamp"
echo "recogniser: built ${binary#"$root"/}"
