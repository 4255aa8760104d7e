#!/bin/sh
# install_test.sh <build dir> <test source dir> <extra compiler flags> <model libs>
#                 <lib:component>...
#
# Installs the build into a fresh temporary prefix, checks that every
# library and its headers and the pkg-config file are there, builds a small
# program against the prefix with `pkg-config --cflags --libs varrow`, runs
# it, and has it load each interface library from the prefix; and a small C
# program that includes the C headers as <varrow/...>.
set -eu
build=$1
src=$2
flags=$3
models=$4
shift 4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > "$prefix/install.log"
status=0
# shellcheck disable=SC2086
for lib in utils varrow $models "$@"; do
  name=${lib%%:*}
  [ -f "$prefix/lib/lib$name.so" ] || { echo "missing lib$name.so"; status=1; }
done
for h in bmi.h utl_str.h bsn_sediment.h; do
  [ -f "$prefix/include/varrow/$h" ] || { echo "missing header $h"; status=1; }
done
for lib in "$@"; do
  name=${lib%%:*}
  readelf -d "$prefix/lib/lib$name.so" | grep -q 'RUNPATH.*\[\$ORIGIN\]' ||
    { echo "lib$name.so: no RUNPATH \$ORIGIN"; status=1; }
done
[ $status -eq 0 ] || exit 1

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046,SC2086
c++ -std=c++20 $flags "$src/installed_program.cpp" -o "$prefix/program" \
  $(pkg-config --cflags --libs varrow) -Wl,-rpath,"$prefix/lib" -ldl
# The C headers compile as C, as a C caller includes them.
# shellcheck disable=SC2046,SC2086
cc -std=c11 -Wall -Werror $flags "$src/installed_c_program.c" -o "$prefix/c_program" \
  $(pkg-config --cflags --libs varrow) -Wl,-rpath,"$prefix/lib"
"$prefix/c_program" > /dev/null || { echo "the C program failed"; exit 1; }
args=
for lib in "$@"; do
  args="$args $prefix/lib/lib${lib%%:*}.so ${lib#*:}"
done
# shellcheck disable=SC2086
"$prefix/program" $args
