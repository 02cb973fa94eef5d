#!/usr/bin/env bash
# One line naming the build folder a measurement used, its build type and
# its compiler flags, from the folder's CMake cache:
#
#   scripts/build-info.sh BUILD_DIR
set -euo pipefail
build=$1
cache="$build/CMakeCache.txt"
[ -f "$cache" ] || { echo "build-info.sh: $build is not a configured build folder" >&2; exit 2; }
value() { sed -n "s/^$1:[A-Z]*=//p" "$cache" | head -n1; }
type=$(value CMAKE_BUILD_TYPE)
flags=$(value "CMAKE_CXX_FLAGS_$(echo "${type:-none}" | tr '[:lower:]' '[:upper:]')")
echo "build: $build (${type:-no build type}${flags:+: $flags})"
