cmake_minimum_required(VERSION 3.25)
# Cross-builds a Windows DLL with the workflow PRESET (compiler TRIPLET-g++-posix)
# and runs the whole suite on it under wine, then its package's; when the cross
# compiler or wine is missing, says so in one line. Every test's result is
# printed as it comes, so a long run under wine shows that it is moving.
find_program(cross_compiler ${TRIPLET}-g++-posix)
find_program(wine_program wine)
if(NOT cross_compiler OR NOT wine_program)
  message("${NAME} suite skipped: ${TRIPLET}-g++-posix or wine not found (${INSTALL_HINT})")
  return()
endif()
message(STATUS "${NAME}: cmake --workflow --preset ${PRESET}")
execute_process(COMMAND ${CMAKE_COMMAND} --workflow --preset ${PRESET}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the ${NAME} suite failed")
endif()

# hostsim.exe with join_curve.dll gives the native build's report, session by session.
set(windows_dir ${SOURCE_DIR}/build/${PRESET})
set(compare_dir ${windows_dir}/report-comparison)
file(MAKE_DIRECTORY ${compare_dir})
# Each example part with its sessions: NAME.json or NAME.dxf with NAME_*.json
# (NAME_step_*.json are the STEP model's).
foreach(part plate.json bracket.dxf)
  string(REGEX REPLACE "\\.[a-z]+$" "" stem ${part})
  file(GLOB sessions ${SOURCE_DIR}/examples/${stem}_*.json)
  foreach(session IN LISTS sessions)
    get_filename_component(name ${session} NAME_WE)
    # The sessions of the STEP model (plate.step), which the Windows builds do not read.
    if(name MATCHES "_step_")
      continue()
    endif()
    execute_process(COMMAND ${NATIVE_HOSTSIM} ${SOURCE_DIR}/examples/${part} --quiet
                            --session ${session} --report ${compare_dir}/${name}.native.json
                    RESULT_VARIABLE native_status OUTPUT_QUIET)
    # Under wine the build machine's root is drive Z.
    execute_process(COMMAND ${windows_dir}/wine-run.sh ${windows_dir}/bin/hostsim.exe
                            Z:${SOURCE_DIR}/examples/${part} --quiet --session Z:${session}
                            --report Z:${compare_dir}/${name}.windows.json
                    RESULT_VARIABLE windows_status OUTPUT_QUIET)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${compare_dir}/${name}.native.json
                            ${compare_dir}/${name}.windows.json
                    RESULT_VARIABLE differ)
    if(NOT native_status EQUAL 0 OR NOT windows_status EQUAL 0 OR NOT differ EQUAL 0)
      message(FATAL_ERROR "${name}: the ${NAME} report differs from the native one (see ${compare_dir})")
    endif()
    message(STATUS "${name}: ${NAME} and native reports are equal")
  endforeach()
endforeach()
# And with every path given from the root, "/..." as wine passes a Unix path.
include(${CMAKE_CURRENT_LIST_DIR}/hostsim/paths_from_root_under_wine.cmake)
execute_process(COMMAND ${windows_dir}/wine-run.sh --stop)
