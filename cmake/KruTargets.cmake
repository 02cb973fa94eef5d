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
  elseif(NOT KRU_FUZZ AND NOT (KRU_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    # (clang's sanitizer runtimes live in the program, not in the library,
    # so the fuzz and sanitizer builds leave the check to the g++ build)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# kru_windows_xp_floor(TARGET): a DLL that ships, or that the tests load with
# the module, runs on Windows XP SP3 (5.1), and its header says so. Its C++
# runtime is the win32 thread model's (the driver looks in that model's
# folder first, -B), not the posix model's, whose winpthread imports
# GetTickCount64 (Vista). Our own code calls no thread function there; the
# package test checks every function the module and the drivers import.
function(kru_windows_xp_floor target)
  if(NOT WIN32)
    return()
  endif()
  target_link_options(${target} PRIVATE -B${KRU_MINGW_XP_RUNTIME}/ -L${KRU_MINGW_XP_RUNTIME}
                      -Wl,--major-os-version,5,--minor-os-version,1,--major-subsystem-version,5,--minor-subsystem-version,1)
endfunction()

# kru_header_library(NAME IMPORTED): NAME stands for the header-only library
# that find_package imported. Natively it links it; a cross build reaches its
# headers after the cross compiler's own (-idirafter), so that the build
# machine's /usr/include never comes before the Windows headers.
function(kru_header_library name imported)
  add_library(${name} INTERFACE)
  if(CMAKE_CROSSCOMPILING)
    get_target_property(folders ${imported} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(folder ${folders})
      target_compile_options(${name} INTERFACE "-idirafter${folder}")
    endforeach()
  else()
    target_link_libraries(${name} INTERFACE ${imported})
  endif()
endfunction()

# kru_debugger_frames(TARGET): the PDB beside the Windows DLL or program
# names no frame data (drop_pdb_fpo.cmake), so that winedbg walks its frames
# by their frame pointers rather than stop at the first one.
function(kru_debugger_frames target)
  if(NOT WIN32)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -DPDB=$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.pdb
                             -P ${PROJECT_SOURCE_DIR}/cmake/drop_pdb_fpo.cmake
                     VERBATIM)
endfunction()
