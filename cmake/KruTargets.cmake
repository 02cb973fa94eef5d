# Helpers shared by the subsystem folders.

# The folder of per-platform sources outside platform/: each file that
# differs by platform comes in windows/ and posix/, and the build picks one.
if(WIN32)
  set(KRU_PLATFORM_SIDE windows)
else()
  set(KRU_PLATFORM_SIDE posix)
endif()

# A shared library that a host loads from the build folder: libNAME.so on
# POSIX, NAME.dll on Windows.
function(kru_shared_library name)
  add_library(${name} SHARED ${ARGN})
  target_link_libraries(${name} PRIVATE kru_warnings)
  if(WIN32)
    set_target_properties(${name} PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".lib")
  else()
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
