# Cross-compiling the 32-bit Windows targets with clang and lld for
# mingw-w64's i686 runtime; tests run under Wine. Unlike g++, clang writes
# CodeView, and lld links it into a PDB beside each DLL and program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KRU_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${KRU_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${KRU_MINGW_TRIPLE})
set(CMAKE_RC_COMPILER ${KRU_MINGW_TRIPLE}-windres)
set(CMAKE_SYSROOT /usr/${KRU_MINGW_TRIPLE})

# mingw-w64's libstdc++ and libgcc come with its gcc, in one folder per
# thread model, which clang 14 does not look for ("12-posix"). The
# program's C++ headers and runtime are the posix model's: GoogleTest needs
# std::mutex, which the win32 model's libstdc++ lacks. What ships links the
# win32 model's runtime instead (kru_windows_xp_floor), which needs nothing
# newer than XP.
function(kru_mingw_runtime_folder model variable)
  execute_process(COMMAND ${KRU_MINGW_TRIPLE}-gcc-${model} -print-libgcc-file-name
                  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT EXISTS "${libgcc}")
    message(FATAL_ERROR "no ${KRU_MINGW_TRIPLE}-gcc-${model} (package g++-mingw-w64-i686-${model})")
  endif()
  get_filename_component(folder "${libgcc}" DIRECTORY)
  set(${variable} "${folder}" PARENT_SCOPE)
endfunction()
kru_mingw_runtime_folder(posix KRU_MINGW_RUNTIME)
kru_mingw_runtime_folder(win32 KRU_MINGW_XP_RUNTIME)

set(cxx_headers "${KRU_MINGW_RUNTIME}/include/c++")
string(JOIN " " CMAKE_CXX_FLAGS_INIT -nostdinc++ "-isystem ${cxx_headers}"
       "-isystem ${cxx_headers}/${KRU_MINGW_TRIPLE}" "-isystem ${cxx_headers}/backward")
# Debug information as CodeView, the form Windows debuggers read. Frame
# pointers kept in every function: a debugger without unwind data for the
# module (winedbg, WinDbg without FPO records) walks its frames by EBP.
string(APPEND CMAKE_CXX_FLAGS_INIT " -gcodeview -fno-omit-frame-pointer")
set(CMAKE_C_FLAGS_INIT "-gcodeview -fno-omit-frame-pointer")
# Each DLL and program gets its symbols in a PDB beside it (ktPIXOe.kre:
# ktPIXOe.pdb), which its debug directory names without a folder; the
# source files named relative to the source root are read there. The
# compile flags above mean nothing to a link.
string(JOIN " " link_flags -fuse-ld=lld -Wno-unused-command-line-argument -Wl,--pdb=
       -Wl,--Xlink=-pdbaltpath:%_PDB% -Wl,--Xlink=-pdbsourcepath:C:/ktPIXOe)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "${link_flags}")
endforeach()
# The posix model's runtime and its thread library (which its g++ would
# add by itself) come at the end of each link, after the platform's
# standard libraries (clang-mingw-i686-rules.cmake): a folder a target
# names (-B for crtbegin.o, -L for the libraries) then comes first.
set(KRU_MINGW_LINK_LAST "-B${KRU_MINGW_RUNTIME}/ -L${KRU_MINGW_RUNTIME} -lpthread")
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/clang-mingw-i686-rules.cmake)

set(CMAKE_FIND_ROOT_PATH /usr/${KRU_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
