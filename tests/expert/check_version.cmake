# The native module's version section holds "ktPIXOe.kre <project version>"
# and nothing else.
set(dump ${CMAKE_CURRENT_BINARY_DIR}/kru_version.section)
file(REMOVE ${dump})
execute_process(COMMAND ${OBJCOPY} --dump-section .kru_version=${dump} ${MODULE} ${dump}.elf
                RESULT_VARIABLE rc ERROR_VARIABLE error)
file(REMOVE ${dump}.elf)
if(NOT rc EQUAL 0 OR NOT EXISTS ${dump})
  message(FATAL_ERROR "${MODULE} has no .kru_version section: ${error}")
endif()
file(READ ${dump} bytes HEX)
string(HEX "${EXPECTED}" expected)
if(NOT bytes STREQUAL "${expected}00")
  message(FATAL_ERROR "version section is ${bytes}, expected \"${EXPECTED}\" (${expected}00)")
endif()
