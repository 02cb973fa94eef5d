# Read after the platform's rules (CMAKE_USER_MAKE_RULES_OVERRIDE of
# clang-mingw-i686.cmake), once a language: the posix thread model's
# runtime after the standard libraries of every link.
foreach(lang C CXX)
  string(FIND "${CMAKE_${lang}_STANDARD_LIBRARIES_INIT}" "${KRU_MINGW_LINK_LAST}" found)
  if(found EQUAL -1)
    string(APPEND CMAKE_${lang}_STANDARD_LIBRARIES_INIT " ${KRU_MINGW_LINK_LAST}")
  endif()
endforeach()
