# Installs Playwright from the lock file into DIR/node_modules, unless what is
# there was installed from this very lock file. npm's own cache serves it when
# it can; no browser is downloaded (the tests drive the system's chromium).
#   cmake -DDIR=build/web -DNPM=/usr/bin/npm -P npm_ci.cmake
file(SHA256 "${DIR}/package-lock.json" lock_hash)
set(stamp "${DIR}/node_modules/.installed-from-lock")
if(EXISTS "${stamp}")
  file(READ "${stamp}" installed)
  if(installed STREQUAL lock_hash)
    message(STATUS "Playwright is installed from the lock file")
    return()
  endif()
endif()
set(ENV{PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD} 1)
execute_process(COMMAND "${NPM}" ci --prefer-offline --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY "${DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm ci in ${DIR} failed (${status}): the browser tests need Playwright from the npm registry or npm's cache")
endif()
file(WRITE "${stamp}" "${lock_hash}")
