# Linux i386 with clang: the message-path fuzz target (libFuzzer's i386
# runtime), which needs the module's 32-bit layout.
include(${CMAKE_CURRENT_LIST_DIR}/linux-i386.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
