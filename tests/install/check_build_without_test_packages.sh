#!/usr/bin/env bash
# Builds the programs as `make build` does on a machine without the test packages: in a fresh
# build directory, with GoogleTest, Google Benchmark and pkg-config (so libvterm) hidden from
# CMake. Fails when the configure step or the build asks for any of them, or when the built
# programs do not run.
set -eu
source_dir=$1
build_dir=$2
rm -rf "$build_dir"
hidden="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"
hidden+=" -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON"
if ! log=$(PKG_CONFIG_LIBDIR=/nonexistent PKG_CONFIG_PATH= \
           make -C "$source_dir" --no-print-directory build BUILD="$build_dir" \
                BUILD_OPTIONS="$hidden" 2>&1); then
  echo "$log"; echo "the programs do not build without the test packages"; exit 1
fi
for program in read boxdemo; do
  [ -x "$build_dir/bin/$program" ] || { echo "not built: $program"; exit 1; }
done
built_tests=$(find "$build_dir/bin" -name '*_test' -o -name '*_bench' | head -3)
[ -z "$built_tests" ] || { echo "tests built by the normal build: $built_tests"; exit 1; }
usage=$("$build_dir/bin/read" </dev/null | od -An -c | tr -s ' ')
expected=$(printf '\r\nType: READ Filename.Ext\r\n' | od -An -c | tr -s ' ')
[ "$usage" = "$expected" ] || { echo "unexpected usage output: $usage"; exit 1; }
rm -rf "$build_dir"
echo "programs build without the test packages"
