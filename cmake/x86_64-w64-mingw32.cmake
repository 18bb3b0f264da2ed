# Cross build for 64-bit x86 Windows, with mingw-w64: the DLL for hosts that run
# as 64-bit processes, which cannot load the 32-bit one.
set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
