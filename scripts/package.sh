#!/usr/bin/env bash
# Builds what an integrator ships and puts it into one folder and archive:
#
#   dist/transit_scenario-<version>/
#     README.md                            what is where, the first three commands
#     windows-i686/transit_scenario.dll    the module for the host (stripped)
#     linux-i386/libtransit_scenario.so    the same module for Linux i386 (stripped)
#     include/transit_scenario.h           the C interface
#     tools/linux-i386/hostsim             the host simulator with the operator's setup
#     tools/windows-i686/hostsim.exe       tools, stripped; each loads the module of its
#                                          system from the package by itself
#     examples/*.toml                      call scenario files ("hostsim play")
#     examples/setups/*.ini                their exchange setups (code page 1251)
#     docs/*.md                            the integrator's and the operator's references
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
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}"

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
mkdir -p "$root/linux-i386" "$root/windows-i686" "$root/include" "$root/examples/setups" \
  "$root/docs" "$root/tools/linux-i386" "$root/tools/windows-i686"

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

step "Header, examples, documentation, README"
cp boundary/transit_scenario.h "$root/include/"
scenarios=(examples/*.toml)
setups=(examples/setups/*.ini)
if [ ! -e "${scenarios[0]}" ] || [ ! -e "${setups[0]}" ]; then
  echo "no example scenario in examples/ or no setup in examples/setups/" >&2
  exit 1
fi
cp "${scenarios[@]}" "$root/examples/"
cp "${setups[@]}" "$root/examples/setups/"
# The references for those who use the package; the project's own
# measurements stay in the repository.
docs=()
for doc in host-integration setup-reference setup-tools scenario-files; do
  if [ -f "docs/$doc.md" ]; then
    cp "docs/$doc.md" "$root/docs/"
    docs+=("\`docs/$doc.md\`")
  fi
done
doc_list="$(printf '%s, ' "${docs[@]}")"
sed -e "s|@VERSION@|$version|" -e "s|@DOCS@|${doc_list%, }|" >"$root/README.md" <<'EOF'
# Transit exchange scenario module @VERSION@

The 32-bit module that a telephone exchange's call-processing server loads
and drives through ten C exports (stdcall, undecorated names), with a host
simulator that plays calls through it and reads exchange setups the way it
does.

| where | what |
|---|---|
| `windows-i686/transit_scenario.dll` | the module for a 32-bit Windows host |
| `linux-i386/libtransit_scenario.so` | the same module for a Linux i386 host |
| `include/transit_scenario.h` | the C interface: the ten exports, the host's callback, the result and detail codes |
| `tools/linux-i386/hostsim`, `tools/windows-i686/hostsim.exe` | the host simulator and the setup tools; each loads the module of its system from this package unless given `--module PATH` |
| `examples/*.toml`, `examples/setups/*.ini` | call scenario files of the main flows, and their exchange setups (code page 1251) |
| `docs/` | @DOCS@ |

The first three commands, from this folder (on Windows, or under wine,
`tools\windows-i686\hostsim.exe` takes the same arguments):

```sh
tools/linux-i386/hostsim play examples/*.toml
tools/linux-i386/hostsim setup check examples/setups/basic.ini
tools/linux-i386/hostsim setup route examples/setups/basic.ini --in-node 1 --number 5551234
```

`play` plays the calls of each file through the module and prints the trace,
a summary per file and where the sequence diagrams are (`hostsim-out/`,
one SVG per call and an index page for a browser); it exits with 0 when
every expectation of the files holds. `setup check` shows every group of a
setup with the values in force and its findings by line; `setup route`
follows one call through the setup to the number the module dials. Copy an
example next to the others, change it, and play or check it the same way.
EOF

tar -C "$staging" -czf "$staging/$name.tar.gz" "$name"
mkdir -p dist
rm -rf "dist/$name" "dist/$name.tar.gz"
mv "$root" "dist/$name"
mv "$staging/$name.tar.gz" "dist/$name.tar.gz"

step "Packed"
(cd dist && find "$name" -type f | sort && ls -l "$name.tar.gz")
