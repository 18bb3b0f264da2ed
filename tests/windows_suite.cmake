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
