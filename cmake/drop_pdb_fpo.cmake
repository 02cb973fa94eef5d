# cmake -DPDB=<file> -P drop_pdb_fpo.cmake: the PDB stops naming its frame
# data (the "new FPO" records clang writes for 32-bit code): its DBI
# stream's optional debug header gets no stream (0xFFFF) for them, in place.
# winedbg 8 takes the first record that covers an address, whose program
# starts with ".raSearch", and stops unwinding at the first frame; without
# the records it walks the EBP chain, which every function of ours keeps
# (-fno-omit-frame-pointer), as other debuggers do for frames without
# records. The PDB's GUID and age, and so the module's reference to it,
# stay as lld wrote them.
#
# The file is an MSF 7.00 file: a superblock (block size at 32, directory
# size at 44, the block of the directory's block list at 52), a directory
# (the number of streams, their sizes, then each stream's blocks) and the
# streams in blocks; stream 3 is the DBI stream, whose 64-byte header gives
# the sizes of the substreams before the optional debug header (at 24, 28,
# 32, 36, 40 and 52) and that header's size (at 48); its tenth entry names
# the frame data.
file(READ "${PDB}" magic LIMIT 28)
if(NOT magic MATCHES "^Microsoft C/C\\+\\+ MSF 7\\.00")
  message(FATAL_ERROR "${PDB} is no MSF 7.00 file")
endif()

function(read_le offset size variable)
  file(READ "${PDB}" hex OFFSET ${offset} LIMIT ${size} HEX)
  string(LENGTH "${hex}" length)
  math(EXPR wanted "${size} * 2")
  if(NOT length EQUAL wanted)
    message(FATAL_ERROR "${PDB}: nothing to read at ${offset}")
  endif()
  set(value "")
  math(EXPR last "${size} - 1")
  foreach(byte RANGE ${last})
    math(EXPR at "${byte} * 2")
    string(SUBSTRING "${hex}" ${at} 2 pair)
    set(value "${pair}${value}")
  endforeach()
  math(EXPR value "0x${value}")
  set(${variable} ${value} PARENT_SCOPE)
endfunction()

read_le(32 4 block_size)
read_le(44 4 directory_size)
read_le(52 4 block_map)

# The file offset of `offset` bytes into a stream whose blocks are listed
# at the file offset `blocks`.
function(file_offset blocks offset variable)
  math(EXPR index "${offset} / ${block_size}")
  math(EXPR at "${blocks} + ${index} * 4")
  read_le(${at} 4 block)
  math(EXPR result "${block} * ${block_size} + ${offset} % ${block_size}")
  set(${variable} ${result} PARENT_SCOPE)
endfunction()

math(EXPR directory_blocks "${block_map} * ${block_size}")
function(directory_u32 offset variable)
  file_offset(${directory_blocks} ${offset} at)
  read_le(${at} 4 value)
  set(${variable} ${value} PARENT_SCOPE)
endfunction()

directory_u32(0 streams)
if(streams LESS 4)
  message(FATAL_ERROR "${PDB} has no DBI stream")
endif()
# The DBI stream's block list in the directory: after the sizes and the
# blocks of streams 0 to 2 (a size of 0xFFFFFFFF takes no block).
math(EXPR list "4 + ${streams} * 4")
foreach(stream 0 1 2)
  math(EXPR at "4 + ${stream} * 4")
  directory_u32(${at} size)
  if(NOT size EQUAL 4294967295)
    math(EXPR list "${list} + (${size} + ${block_size} - 1) / ${block_size} * 4")
  endif()
endforeach()
directory_u32(16 dbi_size)

# The DBI stream's blocks, whose list lies in the directory: a stream offset
# goes through the list's entry there.
function(dbi_offset offset variable)
  math(EXPR index "${offset} / ${block_size}")
  math(EXPR entry "${list} + ${index} * 4")
  directory_u32(${entry} block)
  math(EXPR result "${block} * ${block_size} + ${offset} % ${block_size}")
  set(${variable} ${result} PARENT_SCOPE)
endfunction()
function(dbi_read offset size variable)
  dbi_offset(${offset} at)
  read_le(${at} ${size} value)
  set(${variable} ${value} PARENT_SCOPE)
endfunction()

set(header 64)
foreach(field 24 28 32 36 40 52)
  dbi_read(${field} 4 size)
  math(EXPR header "${header} + ${size}")
endforeach()
dbi_read(48 4 header_size)
if(header_size LESS 20 OR header GREATER_EQUAL dbi_size)
  message(FATAL_ERROR "${PDB}: its DBI stream has no frame data entry")
endif()
math(EXPR entry "${header} + 9 * 2")
dbi_offset(${entry} at)
read_le(${at} 2 frame_data)
if(frame_data EQUAL 65535)
  return()
endif()
execute_process(COMMAND sh -c "printf '\\377\\377' | dd of='${PDB}' bs=1 seek=${at} conv=notrunc status=none"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${PDB}: the frame data entry at ${at} could not be written")
endif()
