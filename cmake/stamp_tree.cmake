# Gives every file and folder below DIR (DIR included) the time read from EPOCH_FILE, so that
# a staged copy carries the build's reference time instead of the time it was copied.
#   cmake -DDIR=<folder> -DEPOCH_FILE=<file> -P stamp_tree.cmake
file(READ "${EPOCH_FILE}" epoch)
string(STRIP "${epoch}" epoch)
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${DIR}/*")
execute_process(COMMAND touch -h -d "@${epoch}" ${entries} "${DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot set the times of ${DIR}")
endif()
