# Shared build settings.

option(VELMORA_FUZZ "Build the coverage-guided fuzz targets (clang) instead of the tests" OFF)

if(VELMORA_TARGET STREQUAL "host")
  # Host builds are test instruments: every object is built with the sanitizers.
  set(VELMORA_SANITIZE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${VELMORA_SANITIZE} -Wall -Wextra -Wno-unused-parameter)
  add_link_options(${VELMORA_SANITIZE})

else()
  add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-cast-function-type)
  # One file, no MinGW runtime DLLs beside it. No link time in the header and no build
  # folder in the code: the same sources give the same bytes.
  add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()

# velmora_module(NAME SOURCES file... [DEPENDS lib...])
# A static library of the system code in the current folder, built without exceptions and
# RTTI, reaching Win32 through platform/win32.h. DEPENDS names every module whose headers it
# includes, so that a consumer links only the module it uses.
function(velmora_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti)
  if(VELMORA_TARGET STREQUAL "win32")
    # The system code formats only with vsnprintf, whose cut it handles itself: the
    # run-time's own printf keeps MinGW's larger one (about 27 KiB) out of the executable.
    target_compile_options(${name} PRIVATE -Os)
    target_compile_definitions(${name} PRIVATE __USE_MINGW_ANSI_STDIO=0)
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} velmora_platform)
  if(VELMORA_FUZZ)
    # The program's own code reports coverage to libFuzzer; the Windows model does not, so
    # the search follows the program and each execution scans fewer counters.
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()
