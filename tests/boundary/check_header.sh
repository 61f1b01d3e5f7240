#!/usr/bin/env bash
# check_header.sh KIND INCLUDE_DIR
#
# Compiles the C interface (INCLUDE_DIR/transit_scenario.h) as C and as C++
# the way a host's compiler meets it, and checks that TRANSIT_CALL is that
# compiler's own stdcall:
#   msvc     clang in the Microsoft compiler's mode (clang-cl), i686-pc-windows-msvc,
#            with no Windows headers: the header must need nothing but <stdint.h>
#   mingw    the mingw-w64 i686 compilers
#   gcc-m32  gcc and g++ with -m32
# For each language: the macro's expansion as the preprocessor leaves it;
# every export and the host's callback declared once more with the
# compiler's own spelling of stdcall, warnings as errors (a convention that
# differs makes the redeclaration conflict); and the same declarations
# without a convention, which must be refused (so the check can fail).
# Exits 77 (skipped) when the compiler is not installed.
set -uo pipefail

kind="${1:?kind: msvc, mingw or gcc-m32}"
include="$(cd "${2:?include folder}" && pwd)"

have() { command -v "$1" >/dev/null 2>&1; }
skip() {
  echo "SKIPPED: $1 is not installed (scripts/prereqs.sh installs it)"
  exit 77
}

case "$kind" in
  msvc)
    if have clang-cl; then cl=(clang-cl)
    elif have clang-cl-14; then cl=(clang-cl-14)
    elif have clang; then cl=(clang --driver-mode=cl)
    else skip "clang (clang-cl)"; fi
    cc=("${cl[@]}" --target=i686-pc-windows-msvc /W4 /WX "-I$include" /Tc)
    cxx=("${cl[@]}" --target=i686-pc-windows-msvc /W4 /WX "-I$include" /Tp)
    preprocess=/E
    syntax=/Zs
    define=/D
    expansion='__stdcall'
    native='__stdcall'
    ;;
  mingw)
    gcc=""
    for name in i686-w64-mingw32-gcc i686-w64-mingw32-gcc-posix; do
      if have "$name"; then gcc="$name"; break; fi
    done
    gxx=""
    for name in i686-w64-mingw32-g++ i686-w64-mingw32-g++-posix; do
      if have "$name"; then gxx="$name"; break; fi
    done
    [ -n "$gcc" ] || skip "the mingw-w64 i686 C compiler (gcc-mingw-w64-i686-posix)"
    [ -n "$gxx" ] || skip "the mingw-w64 i686 C++ compiler (g++-mingw-w64-i686-posix)"
    cc=("$gcc" -Wall -Wextra -Werror "-I$include" -x c)
    cxx=("$gxx" -Wall -Wextra -Werror "-I$include" -x c++)
    preprocess=-E
    syntax=-fsyntax-only
    define=-D
    # mingw's __stdcall is a macro for its attribute.
    expansion='__attribute__((__stdcall__))'
    native='__stdcall'
    ;;
  gcc-m32)
    have gcc || skip "gcc"
    have g++ || skip "g++"
    cc=(gcc -m32 -Wall -Wextra -Werror "-I$include" -x c)
    cxx=(g++ -m32 -Wall -Wextra -Werror "-I$include" -x c++)
    preprocess=-E
    syntax=-fsyntax-only
    define=-D
    expansion='__attribute__((stdcall))'
    native='__attribute__((stdcall))'
    ;;
  *)
    echo "unknown kind $kind" >&2
    exit 2
    ;;
esac

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Relative names: the Microsoft driver reads a name starting with / as an option.
cd "$work" || exit 2

cat >expansion.c <<'EOF'
#include "transit_scenario.h"
transit_call_is: TRANSIT_CALL
EOF

cat >conventions.c <<'EOF'
#include "transit_scenario.h"

void NATIVE autoInitialize(void);
void NATIVE autoFinalize(void);
int32_t NATIVE autoEnumScenarios(tScenarioEntry* Buffer, uint32_t* Count, int32_t* ErrorCode);
int32_t NATIVE autoGetScenarioDefaults(const char* ScenarioName, char* Buffer,
                                       uint32_t* BufferSize, int32_t* ErrorCode);
int32_t NATIVE autoGetScenarioDebugData(const char* ScenarioName, char* Buffer,
                                        uint32_t* BufferSize, int32_t* ErrorCode);
int32_t NATIVE autoGetPerformanceInfo(tPerformanceInfo* Info, int32_t* ErrorCode);
int32_t NATIVE autoOpenSession(uint32_t* Session, int32_t SessionACT, const char* ScenarioName,
                               const char* InitText, tHostCallback Callback, int32_t* ErrorCode);
int32_t NATIVE autoOpenSessionEx(uint32_t* Session, int32_t SessionACT, const char* ScenarioName,
                                 const char* InitText, tHostCallback Callback, uint32_t Reserved,
                                 int32_t* ErrorCode);
int32_t NATIVE autoProcessMessage(int32_t SessionACT, uint32_t MsgCode, const void* MsgData,
                                  int32_t ContextA, int32_t ContextB, int32_t* ErrorCode);
int32_t NATIVE autoGetSessionInfo(int32_t SessionACT, char* Buffer, uint32_t* BufferSize,
                                  int32_t* ErrorCode);

typedef int32_t(NATIVE* tNativeCallback)(uint32_t Session, int32_t SessionACT, uint32_t Command,
                                         void* Record, int32_t ContextA, int32_t ContextB,
                                         int32_t* Detail);
tHostCallback SameCallback = (tNativeCallback)0;
EOF

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

for language in C C++; do
  if [ "$language" = C ]; then compile=("${cc[@]}"); else compile=("${cxx[@]}"); fi
  echo "-- $kind, $language: ${compile[*]}"

  if ! output="$("${compile[@]}" expansion.c "$preprocess" 2>&1)"; then
    fail "$language: the header does not preprocess:"$'\n'"$output"
  else
    got="$(sed -n 's/^transit_call_is: *//p' <<<"$output" | sed 's/ *$//')"
    if [ "$got" = "$expansion" ]; then
      echo "TRANSIT_CALL expands to $got"
    else
      fail "$language: TRANSIT_CALL expands to '$got', not '$expansion'"
    fi
  fi

  if output="$("${compile[@]}" conventions.c "$syntax" "${define}NATIVE=$native" 2>&1)"; then
    echo "the exports and the callback match declarations with $native"
  else
    fail "$language: the exports or the callback differ from declarations with $native:"$'\n'"$output"
  fi

  if "${compile[@]}" conventions.c "$syntax" "${define}NATIVE=" >/dev/null 2>&1; then
    fail "$language: declarations without a convention were taken as the same"
  else
    echo "declarations without a convention conflict, as they must"
  fi
done

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
