# ts_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
# A GoogleTest program registered with CTest as one test. In the Windows
# build CTest runs it under wine (the toolchain's emulator).
function(ts_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS unit)
endfunction()
