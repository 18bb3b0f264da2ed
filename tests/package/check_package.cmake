cmake_minimum_required(VERSION 3.25)
# Unpacks PACKAGE into an empty temporary folder, checks that it holds exactly
# what a release ships, and runs hostsim from there (through EMULATOR, wine,
# when it is a Windows package) on the bundled example: its report must be the
# one the package's examples/expected/ holds. So what ships is what was tested.
# SOURCE_DIR: the project, for the list of examples; READELF: to check where the
# Linux binaries look for libraries; EXE: the programs' suffix; VERSION:
# the release's; PEFILE_PYTHON: a Python with pefile, to read the Windows
# binaries' version resources (none: not read); BUILT: a program of the build,
# for the package to be newer than; STEP_MODULE: the file name of hostsim's
# STEP module, which hostsim loads from beside itself (none: the build reads no
# STEP).
# A build without its package (a plain ctest after the build) skips the test,
# saying so: it checks what was made, and is no reason to make one.
if(NOT EXISTS "${PACKAGE}")
  message("package test skipped: no package ${PACKAGE} made yet (cpack, or cmake --workflow --preset package)")
  return()
endif()
if(NOT "${PACKAGE}" IS_NEWER_THAN "${BUILT}")
  message("package test skipped: ${PACKAGE} is older than the build (make it again with cpack to test it)")
  return()
endif()
execute_process(COMMAND mktemp -d /tmp/join-curve-package.XXXXXX
                OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

get_filename_component(package_name "${PACKAGE}" NAME)
string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "" top "${package_name}")
find_program(UNZIP unzip)
if(package_name MATCHES "\\.zip$" AND UNZIP)
  execute_process(COMMAND ${UNZIP} -q ${PACKAGE} -d ${scratch} COMMAND_ERROR_IS_FATAL ANY)
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${PACKAGE} WORKING_DIRECTORY ${scratch}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
set(root ${scratch}/${top})
if(NOT IS_DIRECTORY ${root})
  message(FATAL_ERROR "${package_name} does not unpack into one folder ${top}/ (see ${scratch})")
endif()

# Exactly these files: the licence and notices beside the binaries, nothing
# left over from the build (import libraries, test programs).
if(EXE STREQUAL ".exe")
  set(binaries bin/hostsim.exe bin/join_curve.dll bin/standin_host.dll)
else()
  set(binaries bin/hostsim bin/libjoin_curve.so bin/libstandin_host.so)
endif()
if(STEP_MODULE)
  list(APPEND binaries bin/${STEP_MODULE})
endif()
file(GLOB_RECURSE examples RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/examples/*)
file(GLOB pictures RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/docs/*.png)
set(expected ${binaries} ${examples} ${pictures} CHANGELOG.md LICENSE README.md THIRD_PARTY.md)
file(GLOB_RECURSE found RELATIVE ${root} ${root}/*)
list(SORT expected)
list(SORT found)
if(NOT found STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${found})
  set(extra ${found})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "${package_name}: missing [${missing}], unexpected [${extra}]")
endif()
if(EXE STREQUAL ".exe" AND PEFILE_PYTHON)
  foreach(binary IN LISTS binaries)  # stripped for the package: the resources stay
    execute_process(COMMAND ${PEFILE_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_version_resource.py
                            ${root}/${binary} ${VERSION}
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
elseif(NOT EXE STREQUAL ".exe" AND READELF)
  foreach(binary IN LISTS binaries)  # they find each other beside themselves, not in the build
    execute_process(COMMAND ${READELF} -d ${root}/${binary} OUTPUT_VARIABLE dynamic
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*" paths "${dynamic}")
    if(NOT paths MATCHES "^(\\((RPATH|RUNPATH)\\)[^[]*\\[\\$ORIGIN\\];?)*$")
      message(FATAL_ERROR "${binary} looks for libraries elsewhere than beside itself: ${paths}")
    endif()
  endforeach()
  # Open CASCADE comes with the STEP module only, so that a run without a model does not load it.
  execute_process(COMMAND ${READELF} -d ${root}/bin/hostsim OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
  if(dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[libTK")
    message(FATAL_ERROR "bin/hostsim links Open CASCADE itself, not through its STEP module:\n${dynamic}")
  endif()
endif()

# Every picture the packaged README shows is in the package, where it names it.
file(READ ${root}/README.md readme)
string(REGEX MATCHALL "!\\[[^]]*\\]\\([^)]+\\)" shown "${readme}")
foreach(picture IN LISTS shown)
  string(REGEX REPLACE "^.*\\(([^)]+)\\)$" "\\1" picture "${picture}")
  if(NOT EXISTS ${root}/${picture})
    message(FATAL_ERROR "${package_name}: its README shows ${picture}, which it does not hold")
  endif()
endforeach()

# The help names the package's own paths, and its examples run as printed,
# from the unpacked folder (all but --serve, which waits for a page).
execute_process(COMMAND ${EMULATOR} bin/hostsim${EXE} --help WORKING_DIRECTORY ${root}
                OUTPUT_VARIABLE help RESULT_VARIABLE status)
string(REPLACE "\r" "" help "${help}")
if(EXE STREQUAL ".exe")
  set(program "bin\\hostsim.exe")
  set(command_form WINDOWS_COMMAND)
else()
  set(program "bin/hostsim")
  set(command_form UNIX_COMMAND)
endif()
string(FIND "${help}" "Examples, from the folder the package unpacked into" at)
string(FIND "${help}" "build/" build_path)
string(FIND "${help}" "build\\" build_windows_path)
if(NOT status EQUAL 0 OR at EQUAL -1 OR NOT build_path EQUAL -1 OR NOT build_windows_path EQUAL -1)
  message(FATAL_ERROR "hostsim --help from the package does not name the package's paths:\n${help}")
endif()
string(SUBSTRING "${help}" ${at} -1 examples_help)
string(REPLACE " \\\n" " " examples_help "${examples_help}")  # lines continued with a backslash
string(REPLACE "\n" ";" example_lines "${examples_help}")
set(examples_run 0)
foreach(line IN LISTS example_lines)
  string(STRIP "${line}" line)
  string(FIND "${line}" "${program} " starts)
  if(NOT starts EQUAL 0 OR line MATCHES "--serve")
    continue()
  endif()
  separate_arguments(arguments ${command_form} "${line}")
  list(POP_FRONT arguments)
  execute_process(COMMAND ${EMULATOR} bin/hostsim${EXE} ${arguments} WORKING_DIRECTORY ${root}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the help's example '${line}' exited with ${status} from ${root}:\n${output}${errors}")
  endif()
  math(EXPR examples_run "${examples_run} + 1")
endforeach()
if(examples_run LESS 3)
  message(FATAL_ERROR "hostsim --help from the package shows ${examples_run} examples to run, not 3:\n${help}")
endif()
foreach(written plate_joined.json plate_report.json plate.svg bracket_joined.dxf bracket.svg bracket_chains.dxf)
  if(NOT EXISTS ${root}/${written})
    message(FATAL_ERROR "the help's examples did not write ${written}")
  endif()
endforeach()

# From the unpacked folder, with paths relative to it, as the README shows.
file(MAKE_DIRECTORY ${root}/out)
execute_process(COMMAND ${EMULATOR} bin/hostsim${EXE} examples/plate.json
                        --session examples/plate_two_joins.json --out out/plate_joined.json
                        --report out/plate_two_joins.report.json --svg out/plate.svg
                WORKING_DIRECTORY ${root}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message(STATUS "hostsim, from ${root}:\n${output}${errors}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "hostsim from the package exited with ${status}")
endif()
execute_process(COMMAND ${EMULATOR} bin/hostsim${EXE} --version WORKING_DIRECTORY ${root}
                OUTPUT_VARIABLE version_line)
if(NOT version_line MATCHES "^hostsim ${VERSION}\r?\n$")
  message(FATAL_ERROR "hostsim --version from the package says '${version_line}', not ${VERSION}")
endif()
# A STEP model read, joined and written back through the module beside hostsim.
if(STEP_MODULE)
  execute_process(COMMAND bin/hostsim examples/plate.step --session examples/plate_step_faces.json
                          --out out/plate_joined.step
                  WORKING_DIRECTORY ${root}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT output MATCHES "2 joined curves created")
    message(FATAL_ERROR "hostsim from the package did not join the STEP model (exit ${status}):\n${output}${errors}")
  endif()
  file(READ ${root}/out/plate_joined.step model)
  if(NOT model MATCHES "PRODUCT\\('pass 2: curve ")
    message(FATAL_ERROR "hostsim from the package did not write the joined curves into out/plate_joined.step")
  endif()
endif()
foreach(written out/plate_joined.json out/plate.svg)
  if(NOT EXISTS ${root}/${written})
    message(FATAL_ERROR "hostsim from the package did not write ${written}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                        ${root}/examples/expected/plate_two_joins.report.json
                        ${root}/out/plate_two_joins.report.json
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the report differs from the package's expected one (see ${root}/out)")
endif()
file(REMOVE_RECURSE ${scratch})
message(STATUS "${package_name}: ships what it should, and its hostsim gives the expected report")
