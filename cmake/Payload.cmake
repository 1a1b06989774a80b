# The payload list, ${PACKAGE_DIR}/files.txt (package/files.txt unless the
# build is given another folder): one file a line, the installer build that
# installs it and its name ("WAVINST NOW_WHAT.WAV"); '#' starts a comment
# line. disk/package_list.py checks it when the build is configured (names,
# programs, files, table sizes, the root directory of the DISK_FORMAT
# floppy), and a list it refuses stops the
# configuration with its line; changing the list configures the build again.
#
#   payload_files(VAR [PROGRAM name] [DISK k])   the names, in list order:
#                                       all of them, or those of one installer
#                                       build, or of one disk of a set
#   payload_programs(VAR [DISK k])      the installer builds, in the order of
#                                       their first row (on that disk)
set(PAYLOAD_LIST ${PACKAGE_DIR}/files.txt)
set(PAYLOAD_CHECKER ${CMAKE_SOURCE_DIR}/disk/package_list.py)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PAYLOAD_LIST} ${PAYLOAD_CHECKER})
# The one python3 of the build, Debian's (with the packages install-deps.sh
# adds) before any other on the PATH.
find_program(PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(PYTHON NAMES python3 REQUIRED)

# A set (DISK_SET, as make-disk.sh --set builds) spreads the rows over its
# disks: no one disk's root directory bounds the list.
set(payload_set_option)
if(DISK_SET)
  set(payload_set_option --set)
endif()
execute_process(COMMAND ${PYTHON} ${PAYLOAD_CHECKER} check --disk ${DISK_FORMAT} ${payload_set_option}
                        ${PACKAGE_DIR}
  RESULT_VARIABLE payload_status ERROR_VARIABLE payload_error)
if(NOT payload_status EQUAL 0)
  string(STRIP "${payload_error}" payload_error)
  message(FATAL_ERROR "${payload_error}")
endif()

# file(STRINGS) drops the CR of a line saved on DOS.
function(payload_rows var)
  file(STRINGS "${PAYLOAD_LIST}" lines)
  set(out)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*([A-Z]+)[ \t]+([A-Z0-9_.-]+)[ \t]*$")
      list(APPEND out "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${var} ${out} PARENT_SCOPE)
endfunction()

# A set of disks (DISK_SET_MAP, which make-disk.sh --set writes once the
# files are packed): "DISK NAME.EXT" a line, every row's disk. Without it
# every row is on disk 1 of a set of one. SET_DISKS is their count and
# SET_MARK the mark every disk of the set carries: 8 hex digits of the list
# and the map, so that a disk of another package or another making of this
# one is not taken for one of these.
set(SET_DISKS 1)
set(SET_MARK "")
if(DISK_SET_MAP)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DISK_SET_MAP})
  file(STRINGS "${DISK_SET_MAP}" map_lines)
  foreach(line IN LISTS map_lines)
    if(NOT line MATCHES "^([1-9][0-9]?) ([A-Z0-9_.-]+)$")
      message(FATAL_ERROR "${DISK_SET_MAP}: '${line}' is not 'DISK NAME.EXT'")
    endif()
    set(PAYLOAD_DISK_OF_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
    if(CMAKE_MATCH_1 GREATER SET_DISKS)
      set(SET_DISKS ${CMAKE_MATCH_1})
    endif()
  endforeach()
  file(READ "${PAYLOAD_LIST}" list_text)
  file(READ "${DISK_SET_MAP}" map_text)
  string(SHA256 set_hash "${list_text}${map_text}")
  string(SUBSTRING ${set_hash} 0 8 SET_MARK)
  string(TOUPPER ${SET_MARK} SET_MARK)
endif()

# The disk of a row of the list: 1 without a set.
function(payload_disk_of var name)
  if(DEFINED PAYLOAD_DISK_OF_${name})
    set(${var} ${PAYLOAD_DISK_OF_${name}} PARENT_SCOPE)
  else()
    set(${var} 1 PARENT_SCOPE)
  endif()
endfunction()

function(payload_files var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM;DISK" "")
  payload_rows(rows)
  set(out)
  foreach(row IN LISTS rows)
    string(REPLACE ":" ";" row ${row})
    list(GET row 0 program)
    list(GET row 1 name)
    payload_disk_of(disk ${name})
    if((NOT arg_PROGRAM OR program STREQUAL arg_PROGRAM) AND (NOT arg_DISK OR disk EQUAL arg_DISK))
      list(APPEND out ${name})
    endif()
  endforeach()
  set(${var} ${out} PARENT_SCOPE)
endfunction()

function(payload_programs var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DISK" "")
  payload_rows(rows)
  set(out)
  foreach(row IN LISTS rows)
    string(REPLACE ":" ";" row ${row})
    list(GET row 0 program)
    list(GET row 1 name)
    payload_disk_of(disk ${name})
    if(NOT arg_DISK OR disk EQUAL arg_DISK)
      list(APPEND out ${program})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES out)
  set(${var} ${out} PARENT_SCOPE)
endfunction()
