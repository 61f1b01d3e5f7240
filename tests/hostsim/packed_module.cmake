# The simulator finds the module by itself where the package puts the two:
# tools/<system>/hostsim beside <system>/<module>. With the module gone it
# names both places it looked in.
#
#   cmake -DSIMULATOR=... -DMODULE=... -DSYSTEM=linux-i386|windows-i686
#         -DFOLDER=... [-DEMULATOR=wine] -P packed_module.cmake
get_filename_component(simulator_name "${SIMULATOR}" NAME)
get_filename_component(module_name "${MODULE}" NAME)
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/tools/${SYSTEM}" "${FOLDER}/${SYSTEM}")
file(COPY "${SIMULATOR}" DESTINATION "${FOLDER}/tools/${SYSTEM}")
file(COPY "${MODULE}" DESTINATION "${FOLDER}/${SYSTEM}")

execute_process(COMMAND ${EMULATOR} "${FOLDER}/tools/${SYSTEM}/${simulator_name}" info
                WORKING_DIRECTORY "${FOLDER}" RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output MATCHES "${SYSTEM}[/\\\\]${module_name}")
  message(FATAL_ERROR "the packed simulator did not load the packed module (status ${status}):\n${output}")
endif()

file(REMOVE "${FOLDER}/${SYSTEM}/${module_name}")
execute_process(COMMAND ${EMULATOR} "${FOLDER}/tools/${SYSTEM}/${simulator_name}" info
                WORKING_DIRECTORY "${FOLDER}" RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(status EQUAL 0 OR NOT output MATCHES "beside the simulator .*tools[/\\\\]${SYSTEM}[/\\\\]${module_name}.* nor where the package keeps it .*${SYSTEM}[/\\\\]${module_name}")
  message(FATAL_ERROR "without the module the simulator did not name both places (status ${status}):\n${output}")
endif()
file(REMOVE_RECURSE "${FOLDER}")
