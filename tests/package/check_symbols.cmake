# The symbols file of the unpacked package is the module's, as a Windows
# debugger decides it: the CodeView entry of the module's debug directory
# names ktPIXOe.pdb without a folder and carries the GUID and age the PDB
# itself carries (read here by LLVM's own readers, llvm-readobj and
# llvm-pdbutil). KIND full: the PDB also describes the module's own sources;
# public: only its public symbols (a Release build).
# cmake -DREADOBJ=... -DPDBUTIL=... -DFOLDER=... -DKIND=full|public -P check_symbols.cmake
set(module ${FOLDER}/ktPIXOe.kre)
set(pdb ${FOLDER}/ktPIXOe.pdb)

function(run variable)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE failed)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed: ${errors}")
  endif()
  set(${variable} "${output}" PARENT_SCOPE)
endfunction()

function(expect_match text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}")
  endif()
endfunction()

run(directory ${READOBJ} --coff-debug-directory ${module})
expect_match("${directory}" "Type: CodeView" "ktPIXOe.kre has no CodeView entry in its debug directory")
expect_match("${directory}" "PDBSignature: 0x53445352" "ktPIXOe.kre's CodeView entry is not an RSDS record")
expect_match("${directory}" "PDBFileName: ktPIXOe.pdb\n" "ktPIXOe.kre does not name ktPIXOe.pdb without a folder:\n${directory}")
string(REGEX MATCH "PDBGUID: \\(([0-9A-F ]+)\\)" _ "${directory}")
string(REPLACE " " ";" bytes "${CMAKE_MATCH_1}")
list(LENGTH bytes count)
if(NOT count EQUAL 16)
  message(FATAL_ERROR "no 16-byte PDB GUID in ktPIXOe.kre:\n${directory}")
endif()
string(REGEX MATCH "PDBAge: ([0-9]+)" _ "${directory}")
set(module_age ${CMAKE_MATCH_1})
# The record's bytes as the GUID's text: three little-endian fields, then
# eight bytes as they are.
set(module_guid "")
foreach(index 3 2 1 0 - 5 4 - 7 6 - 8 9 - 10 11 12 13 14 15)
  if(index STREQUAL "-")
    string(APPEND module_guid "-")
  else()
    list(GET bytes ${index} byte)
    string(APPEND module_guid "${byte}")
  endif()
endforeach()

run(summary ${PDBUTIL} dump -summary ${pdb})
string(REGEX MATCH "GUID: {([0-9A-F-]+)}" _ "${summary}")
set(pdb_guid "${CMAKE_MATCH_1}")
string(REGEX MATCH "\n *Age: ([0-9]+)" _ "${summary}")
set(pdb_age "${CMAKE_MATCH_1}")
if(NOT module_guid STREQUAL pdb_guid OR NOT module_age STREQUAL pdb_age)
  message(FATAL_ERROR "ktPIXOe.pdb is not the module's: the module asks for {${module_guid}} age ${module_age}, "
                      "the PDB is {${pdb_guid}} age ${pdb_age}")
endif()

run(publics ${PDBUTIL} dump -publics ${pdb})
expect_match("${publics}" "_kruCreateResourceExpert@" "ktPIXOe.pdb has no public symbol for the module's export")
if(KIND STREQUAL "full")
  expect_match("${summary}" "Has Debug Info: true" "ktPIXOe.pdb has no debug information")
  run(files ${PDBUTIL} dump -files ${pdb})
  expect_match("${files}" "expert\\\\resource_expert\\.cpp" "ktPIXOe.pdb names none of the module's own sources")
endif()
