cmake_minimum_required(VERSION 3.25)
# Reads the dynamic symbol table of LIBRARY with NM and fails unless the
# defined symbols are exactly ufusr and ufusr_ask_unload.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" rows "${table}")
set(names "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^.* " "" name "${row}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
if(NOT names STREQUAL "ufusr;ufusr_ask_unload")
  message(FATAL_ERROR "exported: ${names}; expected: ufusr;ufusr_ask_unload")
endif()
message(STATUS "exports: ${names}")
