#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing the
# module: multilib gcc and g++, the mingw-w64 i686 cross-compilers (C and
# C++), CMake and Ninja, 32-bit wine, valgrind with the 32-bit C library's
# debug data, clang with its fuzzer runtime (its Microsoft-compiler mode
# compiles the C interface in a test), GoogleTest's sources, and the
# header-only TOML and command-line parsers of the host simulator. As root
# it installs them with apt-get; otherwise it prints the command to run.
set -euo pipefail

packages=(
  cmake ninja-build g++ g++-multilib gcc-multilib
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386 libc6-dbg:i386 valgrind
  clang libclang-rt-14-dev googletest clang-format python3
  libtomlplusplus-dev libcli11-dev gcovr
)

missing=()
need_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then need_i386=1; fi
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ] && [ $need_i386 -eq 0 ]; then
  exit 0
fi

command="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}"
if [ $need_i386 -eq 1 ]; then command="dpkg --add-architecture i386 && $command"; fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing prerequisites: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  echo "  sudo sh -c '$command'" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
sh -c "$command"
