# What a release holds, and its packages: a zip for each Windows target, a
# tar.gz for Linux. The programs and libraries sit side by side in bin/, as the
# Windows loader and hostsim expect them; on Linux they find each other through
# a run path relative to themselves.
install(TARGETS join_curve LIBRARY DESTINATION bin RUNTIME DESTINATION bin)
if(TARGET standin_host)
  install(TARGETS standin_host
    RUNTIME DESTINATION bin
    LIBRARY DESTINATION bin
    ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)  # the import library: for linking only
endif()
if(TARGET hostsim)
  install(TARGETS hostsim RUNTIME DESTINATION bin)
  install(DIRECTORY examples/ DESTINATION examples)
endif()
if(TARGET hostsim_step_module)
  install(TARGETS hostsim_step_module LIBRARY DESTINATION bin)  # hostsim's STEP reader and writer, beside it
endif()
install(FILES README.md LICENSE THIRD_PARTY.md CHANGELOG.md DESTINATION .)
# The README's pictures, at the paths it names them by.
install(DIRECTORY docs/ DESTINATION docs FILES_MATCHING PATTERN "*.png")
if(NOT WIN32)
  foreach(target join_curve standin_host hostsim hostsim_step_module)
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
  endforeach()
endif()

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(JOIN_CURVE_PLATFORM win64)
  else()
    set(JOIN_CURVE_PLATFORM win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(JOIN_CURVE_PACKAGE_SUFFIX .zip)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" JOIN_CURVE_PLATFORM)
  set(CPACK_GENERATOR TGZ)
  set(JOIN_CURVE_PACKAGE_SUFFIX .tar.gz)
endif()
set(CPACK_PACKAGE_NAME join-curve)
set(CPACK_PACKAGE_VENDOR "${JOIN_CURVE_AUTHORS}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME join-curve-${PROJECT_VERSION}-${JOIN_CURVE_PLATFORM})
set(CPACK_OUTPUT_FILE_PREFIX ${JOIN_CURVE_PACKAGE_DIR})
set(CPACK_STRIP_FILES ON)  # debug information stays in the build
set(CPACK_SOURCE_GENERATOR "")
set(JOIN_CURVE_PACKAGE ${JOIN_CURVE_PACKAGE_DIR}/${CPACK_PACKAGE_FILE_NAME}${JOIN_CURVE_PACKAGE_SUFFIX})
include(CPack)
