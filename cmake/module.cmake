# ts_add_module(<name> [EXTRA <static libs...>])
# The module as a shared library exporting exactly the ten functions:
# lib<name>.so (Linux i386) or <name>.dll (Windows i686). Every layer is
# linked whole, so that the units that register themselves at load time
# (scenario start procedures, the session-list factory) are all present.
# The scenarios a module carries come as EXTRA libraries: the shipped
# module carries the transit scenario, test modules their own choice.
function(ts_add_module name)
  cmake_parse_arguments(ARG "" "" "EXTRA" ${ARGN})
  set(layers ts_boundary ts_runtime)
  foreach(layer ts_variables ts_setup ts_session)
    if(TARGET ${layer})
      list(APPEND layers ${layer})
    endif()
  endforeach()
  add_library(${name} SHARED ${CMAKE_SOURCE_DIR}/boundary/module_entry.cpp)
  set(whole)
  foreach(lib ${layers} ${ARG_EXTRA})
    list(APPEND whole $<TARGET_FILE:${lib}>)
  endforeach()
  target_link_libraries(${name} PRIVATE -Wl,--whole-archive ${whole} -Wl,--no-whole-archive
                        ${layers} ${ARG_EXTRA})
  if(WIN32)
    set_target_properties(${name} PROPERTIES PREFIX "")
    target_link_options(${name} PRIVATE -Wl,--kill-at ${CMAKE_SOURCE_DIR}/boundary/exports.def)
  else()
    target_link_options(${name} PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/boundary/exports.map
                        -Wl,--no-undefined)
  endif()
endfunction()

ts_add_module(transit_scenario EXTRA ts_transit)
