# hostsim.exe given paths that begin with "/", as wine passes a Unix path and
# as shells that spell paths with "/" pass them: the part, the session,
# --report, --out and --svg, each in a folder of this run's own (under wine
# reached through drive Z). What it writes and prints must equal what the
# native hostsim writes and prints for the same command line, byte for byte.
#
# Included by windows_suite.cmake, with NATIVE_HOSTSIM, SOURCE_DIR, NAME,
# windows_dir (the cross build) and compare_dir (where differing files are kept).
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(temporary_root "$ENV{TMPDIR}")
else()
  set(temporary_root /tmp)
endif()
string(RANDOM LENGTH 10 ALPHABET abcdefghijklmnopqrstuvwxyz0123456789 suffix)
set(run_dir ${temporary_root}/join-curve-paths-from-root-${suffix})
file(MAKE_DIRECTORY ${run_dir}/in)
file(REMOVE_RECURSE ${compare_dir}/paths-from-root)  # what an earlier run left

# NAME.json or NAME.dxf with the session NAME_two_joins.json, and the --out name.
set(cases "plate.json|part.json" "bracket.dxf|part.dxf")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 part)
  list(GET case 1 out_name)
  string(REGEX REPLACE "\\.[a-z]+$" "" stem ${part})
  file(COPY ${SOURCE_DIR}/examples/${part} ${SOURCE_DIR}/examples/${stem}_two_joins.json
       DESTINATION ${run_dir}/in)
  set(arguments ${run_dir}/in/${part} --session ${run_dir}/in/${stem}_two_joins.json
                --report ${run_dir}/out/report.json --out ${run_dir}/out/${out_name}
                --svg ${run_dir}/out/picture.svg)
  # The same paths for both, so that what each prints names the same files:
  # each run's outputs are moved aside before the next.
  set(ran TRUE)
  foreach(side native windows)
    file(MAKE_DIRECTORY ${run_dir}/out)
    if(side STREQUAL "native")
      set(command ${NATIVE_HOSTSIM} ${arguments})
    else()
      set(command ${windows_dir}/wine-run.sh ${windows_dir}/bin/hostsim.exe ${arguments})
    endif()
    execute_process(COMMAND ${command} WORKING_DIRECTORY ${run_dir} RESULT_VARIABLE status
                    OUTPUT_FILE ${run_dir}/out/stdout.txt ERROR_FILE ${run_dir}/out/stderr.txt)
    if(NOT status EQUAL 0)
      file(READ ${run_dir}/out/stderr.txt said)
      string(STRIP "${said}" said)
      list(APPEND failures "${stem}: the ${side} hostsim ended with ${status}: ${said}")
      set(ran FALSE)
    endif()
    file(RENAME ${run_dir}/out ${run_dir}/${stem}.${side})
  endforeach()
  if(NOT ran)
    continue()
  endif()
  foreach(file report.json ${out_name} picture.svg stdout.txt stderr.txt)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${run_dir}/${stem}.native/${file}
                            ${run_dir}/${stem}.windows/${file}
                    RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
      file(MAKE_DIRECTORY ${compare_dir}/paths-from-root)
      foreach(side native windows)
        if(EXISTS ${run_dir}/${stem}.${side}/${file})
          file(COPY_FILE ${run_dir}/${stem}.${side}/${file} ${compare_dir}/paths-from-root/${stem}.${side}.${file})
        endif()
      endforeach()
      list(APPEND failures "${stem}: ${file} differs (both kept in ${compare_dir}/paths-from-root)")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${run_dir})
if(failures)
  list(JOIN failures "\n  " failures)
  message(FATAL_ERROR "${NAME} hostsim given paths from the root differs from the native one:\n  ${failures}")
endif()
message(STATUS "${NAME}: with paths from the root, hostsim.exe writes and prints what the native one does")
