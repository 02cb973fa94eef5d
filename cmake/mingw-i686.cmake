# Cross-compiling the 32-bit Windows targets with mingw-w64; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
# The posix thread model: GoogleTest needs std::mutex, which the win32
# model's libstdc++ lacks. Its winpthread is linked statically like the rest.
if(EXISTS /usr/bin/i686-w64-mingw32-g++-posix)
  set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
  set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
else()
  set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
  set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
endif()
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
# The runtime that what ships links instead (kru_windows_xp_floor): the win32
# thread model's libstdc++ and libgcc, which need nothing newer than XP.
execute_process(COMMAND i686-w64-mingw32-gcc-win32 -print-libgcc-file-name
                OUTPUT_VARIABLE KRU_MINGW_XP_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed OR NOT EXISTS "${KRU_MINGW_XP_LIBGCC}")
  message(FATAL_ERROR "no i686-w64-mingw32-gcc-win32 (package g++-mingw-w64-i686-win32)")
endif()
get_filename_component(KRU_MINGW_XP_RUNTIME "${KRU_MINGW_XP_LIBGCC}" DIRECTORY)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
