# Writes the build's reference time, in seconds since 1970, to OUT: SOURCE_DATE_EPOCH from
# the environment when set, else the time of the last commit, else the time of the top
# CMakeLists.txt (a source tree without its history). Files the build makes get this time,
# so the same sources give the same setup whenever and wherever they are built.
#   cmake -DSOURCE_DIR=<top> -DOUT=<file> -P source_date_epoch.cmake
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$")
  if(NOT "${epoch}" STREQUAL "")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a whole number of seconds: '${epoch}'")
  endif()
  find_program(GIT_EXECUTABLE git)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(epoch "")
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP ${SOURCE_DIR}/CMakeLists.txt epoch "%s" UTC)
  endif()
endif()
# Rewritten only when it changes, so that an unchanged time rebuilds nothing.
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL "${epoch}")
  file(WRITE "${OUT}" "${epoch}")
endif()
