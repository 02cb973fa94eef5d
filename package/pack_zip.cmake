# The package's ZIP, packed from the files CPack staged (its External
# generator runs this script): the same bytes from any build of one commit.
# Every entry takes the commit's time (SOURCE_DATE_EPOCH where it is set,
# else the last commit's, else 1980-01-01, the first time a ZIP holds), in
# UTC; the entries come in name order under the folder
# <package file name>/, without the extra fields that would carry the
# staged files' access and change times, their owner or the folder entries'
# times.
set(top ${CPACK_TOPLEVEL_DIRECTORY}/zip)
set(folder ${top}/${CPACK_PACKAGE_FILE_NAME})
set(zip ${top}/${CPACK_PACKAGE_FILE_NAME}.zip)

set(time "$ENV{SOURCE_DATE_EPOCH}")
if(time STREQUAL "")
  execute_process(COMMAND git -C "${CPACK_KRU_SOURCE_DIR}" log -1 --format=%ct OUTPUT_VARIABLE time
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR NOT time MATCHES "^[0-9]+$")
    set(time 315532800)
  endif()
endif()

file(REMOVE_RECURSE ${top})
file(MAKE_DIRECTORY ${folder})
file(GLOB staged LIST_DIRECTORIES false RELATIVE ${CPACK_TEMPORARY_DIRECTORY} ${CPACK_TEMPORARY_DIRECTORY}/*)
list(SORT staged)
set(entries "")
foreach(file ${staged})
  file(COPY ${CPACK_TEMPORARY_DIRECTORY}/${file} DESTINATION ${folder})
  list(APPEND entries ${CPACK_PACKAGE_FILE_NAME}/${file})
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${top} RESULT_VARIABLE failed)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed")
  endif()
endfunction()
run(touch -d @${time} ${entries})
run(${CMAKE_COMMAND} -E env TZ=UTC0 zip -q -X -D ${zip} ${entries})
# CPack copies the ZIP to the package folder only where it differs from
# the one there; the one there goes first, so that the ZIP is always newer
# than the files it packs.
file(REMOVE ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${zip})
