cmake_minimum_required(VERSION 3.25)
# Cross-builds the Windows DLL and runs the whole suite on it under wine, when
# the cross compiler and wine are installed; otherwise says so in one line.
find_program(cross_compiler i686-w64-mingw32-g++-posix)
find_program(wine_program wine)
if(NOT cross_compiler OR NOT wine_program)
  message("Windows DLL suite skipped: i686-w64-mingw32-g++-posix or wine not found "
          "(apt-get install g++-mingw-w64-i686 wine wine32, after dpkg --add-architecture i386)")
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --workflow --preset windows
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the Windows DLL suite failed")
endif()

# hostsim.exe with join_curve.dll gives the native build's report, session by session.
set(windows_dir ${SOURCE_DIR}/build/windows)
set(compare_dir ${windows_dir}/report-comparison)
file(MAKE_DIRECTORY ${compare_dir})
file(GLOB sessions ${SOURCE_DIR}/examples/plate_*.json)
foreach(session IN LISTS sessions)
  get_filename_component(name ${session} NAME_WE)
  execute_process(COMMAND ${NATIVE_HOSTSIM} ${SOURCE_DIR}/examples/plate.json --quiet
                          --session ${session} --report ${compare_dir}/${name}.native.json
                  RESULT_VARIABLE native_status OUTPUT_QUIET)
  # Under wine the build machine's root is drive Z.
  execute_process(COMMAND ${windows_dir}/wine-run.sh ${windows_dir}/bin/hostsim.exe
                          Z:${SOURCE_DIR}/examples/plate.json --quiet --session Z:${session}
                          --report Z:${compare_dir}/${name}.windows.json
                  RESULT_VARIABLE windows_status OUTPUT_QUIET)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${compare_dir}/${name}.native.json
                          ${compare_dir}/${name}.windows.json
                  RESULT_VARIABLE differ)
  if(NOT native_status EQUAL 0 OR NOT windows_status EQUAL 0 OR NOT differ EQUAL 0)
    message(FATAL_ERROR "${name}: the Windows report differs from the native one (see ${compare_dir})")
  endif()
  message(STATUS "${name}: Windows and native reports are equal")
endforeach()
execute_process(COMMAND ${windows_dir}/wine-run.sh --stop)
