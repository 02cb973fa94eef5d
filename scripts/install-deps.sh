#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, only
# when something is missing: both toolchains (the win32 one is clang and
# lld over mingw-w64's headers and runtime), Wine with its 32-bit part,
# GoogleTest, Google Benchmark, nlohmann-json, CLI11, clang for the fuzzers
# and the native-clang build, llvm's llvm-objcopy, llvm-readobj and
# llvm-pdbutil (the module and its PDB), valgrind, gnuplot, jq (the
# command-line tests read JSON with it) and clang-format and clang-tidy
# (scripts/format.sh, .clang-tidy); help2man makes consolux's man page from
# its help; zip packs the module's ZIP; ccache keeps compiled objects between
# test runs.
set -euo pipefail

# With "native", only what the native build and the demo need.
packages=(cmake make g++ googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev clang-format help2man)
if [ "${1:-all}" != native ]; then
  packages+=(g++-mingw-w64-i686 g++-mingw-w64-i686-win32 wine wine32:i386 clang lld llvm libclang-rt-14-dev valgrind
             gnuplot-nox jq clang-tidy zip ccache)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
