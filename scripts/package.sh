#!/usr/bin/env bash
# Builds what an integrator ships and puts it into one folder and archive:
#
#   dist/transit_scenario-<version>/
#     windows-i686/transit_scenario.dll    the module for the host (stripped)
#     linux-i386/libtransit_scenario.so    the same module for Linux i386 (stripped)
#     include/transit_scenario.h           the C interface
#     tools/linux-i386/hostsim             the host simulator with the operator's setup
#     tools/windows-i686/hostsim.exe       tools ("hostsim setup check|route"), stripped
#     setups/*.ini                         example exchange setups (code page 1251)
#     docs/*.md                            the operator's and the integrator's references
#   dist/transit_scenario-<version>.tar.gz
#
# All binaries are release builds; the two modules are checked to export
# exactly the ten functions before they are packed. The folder and the archive appear only
# when everything succeeded; a failed run leaves dist/ as it was.
#
#   scripts/package.sh [version]     (default: git describe)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/prereqs.sh

version="${1:-$(git describe --always --dirty 2>/dev/null || date -u +%Y%m%d)}"
name="transit_scenario-$version"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-8}"

step() { printf '\n==== %s\n' "$*"; }

# release <build dir> <toolchain file>: the module and the simulator, optimised.
release() {
  cmake -S . -B "$1" -G Ninja --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE="$2" \
    -DCMAKE_BUILD_TYPE=Release \
    -DTS_BUILD_TESTS=OFF -DTS_BUILD_BENCH=OFF >/dev/null
  cmake --build "$1" --target transit_scenario hostsim
}

step "Release builds"
release build/release-linux cmake/linux-i386.cmake
release build/release-windows cmake/mingw-i686.cmake

staging="$(mktemp -d dist.staging.XXXXXX)"
trap 'rm -rf "$staging"' EXIT
root="$staging/$name"
mkdir -p "$root/linux-i386" "$root/windows-i686" "$root/include" "$root/setups" "$root/docs" \
  "$root/tools/linux-i386" "$root/tools/windows-i686"

step "Stripping and checking the exports"
strip --strip-unneeded -o "$root/linux-i386/libtransit_scenario.so" \
  build/release-linux/bin/libtransit_scenario.so
i686-w64-mingw32-strip --strip-unneeded -o "$root/windows-i686/transit_scenario.dll" \
  build/release-windows/bin/transit_scenario.dll
strip --strip-unneeded -o "$root/tools/linux-i386/hostsim" build/release-linux/bin/hostsim
i686-w64-mingw32-strip --strip-unneeded -o "$root/tools/windows-i686/hostsim.exe" \
  build/release-windows/bin/hostsim.exe
cmake -DTOOL=nm -DKIND=elf -DMODULE="$root/linux-i386/libtransit_scenario.so" \
  -P tests/boundary/check_exports.cmake
cmake -DTOOL=i686-w64-mingw32-objdump -DKIND=pe -DMODULE="$root/windows-i686/transit_scenario.dll" \
  -P tests/boundary/check_exports.cmake

step "Header, example setups, documentation"
cp boundary/transit_scenario.h "$root/include/"
setups=(examples/setups/*.ini)
if [ ! -e "${setups[0]}" ]; then
  echo "no example setup in examples/setups/" >&2
  exit 1
fi
cp "${setups[@]}" "$root/setups/"
cp docs/*.md "$root/docs/"

tar -C "$staging" -czf "$staging/$name.tar.gz" "$name"
mkdir -p dist
rm -rf "dist/$name" "dist/$name.tar.gz"
mv "$root" "dist/$name"
mv "$staging/$name.tar.gz" "dist/$name.tar.gz"

step "Packed"
(cd dist && find "$name" -type f | sort && ls -l "$name.tar.gz")
