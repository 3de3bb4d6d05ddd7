#!/bin/sh
# A library installed on its own, used from outside the tree:
#   install_consumers.sh <build tree> <source root> <c++ compiler> <generator> <libdir> <case>
# Each library case installs the library's component (and those it builds
# on) into a fresh temporary prefix, then takes the "## Using it" section of
# the library's README: its first cmake block becomes CMakeLists.txt, its
# first cpp block main.cpp, its first text block the output expected. The
# example is configured with find_package against the prefix alone, built,
# run and compared; then built once more through the library's pkg-config
# file. Neither build may name the source or the build tree. The installed
# headers must compile with nothing but the prefix's include folder; no
# private header is installed. Each library is installed under its SONAME
# with the usual links, and Tintwork's inline SSE 4.1 helpers build with
# its imported target alone.
BUILD=$1
SRC=$2
CXX=$3
GENERATOR=$4
LIBDIR=$5
CASE=$6
WORK=$(mktemp -d "${TMPDIR:-/tmp}/install-consumer-XXXXXX") || exit 1
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
LOG=$WORK/log

fail() {
  echo "FAIL ($CASE): $*"
  [ -s "$LOG" ] && { echo "--- output ---"; cat "$LOG"; }
  exit 1
}

# install <component>...: the components into the prefix.
install() {
  for component in "$@"; do
    cmake --install "$BUILD" --prefix "$PREFIX" --component "$component" >"$LOG" 2>&1 ||
      fail "cmake --install --component $component"
  done
}

# example <README>: the section's blocks into $WORK/consumer.
example() {
  mkdir -p "$WORK/consumer"
  awk -v out="$WORK/consumer" '
    /^## / && !inside { section = ($0 == "## Using it") }
    section && !inside && /^```[a-z]+$/ {
      tag = substr($0, 4); inside = 1; file = ""
      if (tag == "cmake" && !seen[tag]) file = out "/CMakeLists.txt"
      if (tag == "cpp" && !seen[tag]) file = out "/main.cpp"
      if (tag == "text" && !seen[tag]) file = out "/expected.txt"
      seen[tag] = 1
      next
    }
    inside && /^```$/ { inside = 0; if (file != "") close(file); next }
    inside && file != "" { print > file }
  ' "$1"
  for f in CMakeLists.txt main.cpp expected.txt; do
    [ -f "$WORK/consumer/$f" ] || fail "$1 has no $f block in its \"## Using it\" section"
  done
}

# untouched <file>...: the files name neither the source nor the build tree.
untouched() {
  for f in "$@"; do
    if grep -qF -e "$SRC/" -e "$BUILD/" "$f"; then
      grep -oF -e "$SRC/" -e "$BUILD/" "$f" | sort -u >"$LOG"
      fail "$(basename "$f") reaches into the tree"
    fi
  done
}

# consume <package>: the README example through find_package, then pkg-config.
consume() {
  c=$WORK/consumer
  cmake -S "$c" -B "$c/build" -G "$GENERATOR" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    >"$LOG" 2>&1 || fail "configure of the example"
  cmake --build "$c/build" >"$LOG" 2>&1 || fail "build of the example"
  untouched "$c/build/compile_commands.json"
  program=$(sed -n 's/^add_executable(\([A-Za-z0-9_]*\).*/\1/p' "$c/CMakeLists.txt")
  [ -x "$c/build/$program" ] || fail "no program '$program' built"
  "$c/build/$program" >"$c/out.txt" 2>"$LOG" || fail "the example exits $?"
  cmp -s "$c/out.txt" "$c/expected.txt" || { diff "$c/expected.txt" "$c/out.txt" >"$LOG"; fail "output differs from the README"; }

  flags=$(PKG_CONFIG_LIBDIR="$PREFIX/$LIBDIR/pkgconfig" pkg-config --cflags --libs "$1") ||
    fail "pkg-config $1"
  # shellcheck disable=SC2086 # flags is a list
  "$CXX" -std=c++20 "$c/main.cpp" -o "$c/pc_example" $flags -Wl,-rpath,"$PREFIX/$LIBDIR" >"$LOG" 2>&1 ||
    fail "build through pkg-config ($flags)"
  "$c/pc_example" >"$c/pc_out.txt" 2>"$LOG" || fail "the pkg-config example exits $?"
  cmp -s "$c/pc_out.txt" "$c/expected.txt" || fail "the pkg-config example's output differs"
}

# headers <include folder> <subfolder or file>...: the installed headers
# there compile against the include folder alone: all of them in one
# translation unit, or (ZN_INSTALL_EACH_HEADER=1, by hand: some minutes)
# each in one of its own.
headers() {
  root=$1
  shift
  (cd "$root" && find "$@" -name "*.h" -type f | sed "s|^\./||" | sort) >"$WORK/headers.txt"
  [ -s "$WORK/headers.txt" ] || fail "no headers below $root"
  if [ "${ZN_INSTALL_EACH_HEADER:-0}" = 0 ]; then
    sed 's|.*|#include <&>|' "$WORK/headers.txt" >"$WORK/all.cpp"
    "$CXX" -std=c++20 -fsyntax-only -Wall -Wextra -I"$root" "$WORK/all.cpp" >"$LOG" 2>&1 ||
      fail "the installed headers do not compile against $root alone"
    return
  fi
  n=0
  while read -r h; do
    n=$((n + 1))
    printf '#include <%s>\n' "$h" >"$WORK/h$n.cpp"
  done <"$WORK/headers.txt"
  seq 1 "$n" | xargs -P "$(nproc)" -I{} sh -c \
    '"$1" -std=c++20 -fsyntax-only -Wall -Wextra -I"$2" "$3/h$4.cpp" 2>"$3/h$4.err" || echo "$4" >>"$3/failed"' \
    sh "$CXX" "$root" "$WORK" {}
  if [ -f "$WORK/failed" ]; then
    : >"$LOG"
    for k in $(sort -n "$WORK/failed"); do
      sed -n "${k}p" "$WORK/headers.txt" >>"$LOG"
      head -5 "$WORK/h$k.err" >>"$LOG"
    done
    fail "installed headers that do not compile on their own"
  fi
}

# versioned <library>...: lib<name>.so links to its SONAME lib<name>.so.<major>,
# which links to the file lib<name>.so.<major>.<minor>.<patch>.
versioned() {
  for name in "$@"; do
    lib=$PREFIX/$LIBDIR/lib$name.so
    [ -L "$lib" ] || fail "lib$name.so is not a link"
    soname=$(readlink "$lib")
    case "$soname" in
    "lib$name.so."[0-9]*) ;;
    *) fail "lib$name.so links to '$soname', not a versioned name" ;;
    esac
    [ -L "$PREFIX/$LIBDIR/$soname" ] || fail "$soname is not a link"
    file=$(readlink "$PREFIX/$LIBDIR/$soname")
    case "$file" in
    "$soname".[0-9]*.[0-9]*) ;;
    *) fail "$soname links to '$file', not lib$name.so.MAJOR.MINOR.PATCH" ;;
    esac
    [ -f "$PREFIX/$LIBDIR/$file" ] && [ ! -L "$PREFIX/$LIBDIR/$file" ] || fail "$file is not a file"
    readelf -d "$PREFIX/$LIBDIR/$file" | grep -qF "Library soname: [$soname]" ||
      fail "$file does not carry the SONAME $soname"
  done
}

# simd: a consumer that calls the inline SSE 4.1 helpers of the installed
# headers builds with the imported target alone.
simd() {
  c=$WORK/simd
  mkdir -p "$c"
  cat >"$c/CMakeLists.txt" <<'EOF_CMAKE'
cmake_minimum_required(VERSION 3.25)
project(simd_consumer CXX)
find_package(Tintwork 1.0 CONFIG REQUIRED)
add_executable(simd_consumer main.cpp)
target_link_libraries(simd_consumer PRIVATE Tintwork::Tintwork)
EOF_CMAKE
  cat >"$c/main.cpp" <<'EOF_CPP'
#include <cstdint>
#include <cstdio>

#include <Tintwork/colorManagement/ImageTransform.h>
#include <Tintwork/maps/ResultLanes.h>

int main() {
    using namespace Norix;
    const Float4 mask = ResultLanes::laneMask(true, false, true, false);
    const Float4 picked = ResultLanes::select(mask, Detail::toFloat4(Rgb{1, 2, 3, 0}), Detail::toFloat4(Rgb{4, 5, 6, 0}));
    uint8_t pixel[16];
    Detail::RgbaFloatCodec::write(pixel, picked, picked);
    const Rgb back = Detail::toRgb(Detail::RgbaFloatCodec::read(pixel));
    std::printf("%g %g %g\n", back.r, back.g, back.b);
}
EOF_CPP
  cmake -S "$c" -B "$c/build" -G "$GENERATOR" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$LOG" 2>&1 ||
    fail "configure of the SSE 4.1 consumer"
  cmake --build "$c/build" >"$LOG" 2>&1 || fail "build of the SSE 4.1 consumer with Tintwork::Tintwork alone"
  [ "$("$c/build/simd_consumer" 2>"$LOG")" = "1 5 3" ] || fail "the SSE 4.1 consumer's output"
}

case "$CASE" in
norixlib)
  install NorixLib
  example "$SRC/NorixLib/README.md"
  consume NorixLib
  headers "$PREFIX/include" NorixLib NorixLibImage
  versioned NorixLib NorixLibImage
  "$PREFIX/bin/norix_probe" --help >"$LOG" 2>&1 || fail "installed norix_probe --help"
  ;;
tintwork)
  install NorixLib Tintwork
  example "$SRC/Tintwork/README.md"
  consume Tintwork
  headers "$PREFIX/include" Tintwork
  versioned Tintwork
  simd
  ;;
pellam_networking)
  install pellam_networking
  example "$SRC/pellam_networking/README.md"
  consume pellam_networking
  [ ! -e "$PREFIX/include/pellam_networking/pellam_networking_private" ] || fail "private headers installed"
  if grep -rlE '^\s*#\s*include\s*["<]pellam_networking_private/' "$PREFIX/include" >"$LOG"; then
    fail "installed headers include private ones"
  fi
  headers "$PREFIX/include/pellam_networking" .
  versioned pellam_networking
  "$PREFIX/bin/pellam_pump" --help >"$LOG" 2>&1 || fail "installed pellam_pump --help"
  ;;
tessaconv)
  install tessaconv
  for p in tessaconv abcls imgprobe znscene_dump; do
    [ -x "$PREFIX/bin/$p" ] || fail "$p not installed"
  done
  cd "$WORK" || exit 1
  "$PREFIX/bin/tessaconv" "$SRC/tests/fixtures/meshes/suzanne_cube_binary.ply" out.znmesh >"$LOG" 2>&1 ||
    fail "installed tessaconv converts"
  "$PREFIX/bin/tessaconv" out.znmesh -info >"$LOG" 2>&1 || fail "installed tessaconv -info"
  grep -qF "Total number of triangles: 15,756" "$LOG" || fail "installed tessaconv -info"
  ;;
*)
  echo "unknown case $CASE"
  exit 2
  ;;
esac
