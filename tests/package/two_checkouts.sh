#!/bin/sh
# two_checkouts.sh SOURCE BUILD GENERATOR TOOLCHAIN BUILD_TYPE: one commit,
# one package, from a checkout in any folder. The source tree (without its
# build folders) is copied into a folder of another name and depth under
# BUILD/package-rebuild, built in its build/win32 folder (the main build's
# place inside its tree) and packed; it gives the main build's ktPIXOe.kre,
# ktPIXOe.pdb and ZIP (cpack --preset win32), byte for byte. Only the
# module is built there: the package holds nothing else, so cpack is kept
# from building every other target first (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY).
# The copy is left there when something differs.
source=$1
build=$2
generator=$3
toolchain=$4
type=$5
top=$build/package-rebuild
tree=$top/second-checkout/of/the/tree
copy=$tree/build/win32
zip=$(cd "$build" && ls ./*.zip 2>/dev/null | head -1)
if [ -z "$zip" ] || [ "$build/ktPIXOe.kre" -nt "$build/$zip" ]; then
    echo "no ZIP in $build newer than the module: run cpack --preset win32"
    exit 1
fi
rm -rf "$top" && mkdir -p "$tree" || exit 1
(cd "$source" && tar --exclude=./build -cf - .) | (cd "$tree" && tar -xf -) || exit 1
cmake -S "$tree" -B "$copy" -G "$generator" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE="$type" \
    -DBUILD_TESTING=OFF -DKRU_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null &&
    cmake --build "$copy" --target ktPIXOe -j2 >/dev/null &&
    (cd "$copy" && cpack --config CPackConfig.cmake >/dev/null) || {
    echo "the build in $tree failed"
    exit 1
}
rc=0
for file in ktPIXOe.kre ktPIXOe.pdb; do
    cmp -s "$build/$file" "$copy/$file" || {
        echo "$file differs between $build and $copy"
        rc=1
    }
done
# Its entries take the time of the commit it was packed at.
cmp -s "$build/$zip" "$copy/$zip" || {
    echo "$zip differs between $build and $copy (packed at another commit? run cpack --preset win32)"
    rc=1
}
[ "$rc" = 0 ] && rm -rf "$top"
exit $rc
