# The payload list, ${PACKAGE_DIR}/files.txt (package/files.txt unless the
# build is given another folder): one file a line, the installer build that
# installs it and its name ("WAVINST NOW_WHAT.WAV"); '#' starts a comment
# line. disk/package_list.py checks it when the build is configured (names,
# programs, files, table sizes, the root directory of the DISK_FORMAT
# floppy), and a list it refuses stops the
# configuration with its line; changing the list configures the build again.
#
#   payload_files(VAR [PROGRAM name])   the names, in list order: all of
#                                       them, or those of one installer build
#   payload_programs(VAR)               the installer builds, in the order of
#                                       their first row
set(PAYLOAD_LIST ${PACKAGE_DIR}/files.txt)
set(PAYLOAD_CHECKER ${CMAKE_SOURCE_DIR}/disk/package_list.py)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PAYLOAD_LIST} ${PAYLOAD_CHECKER})
find_program(PAYLOAD_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(PAYLOAD_PYTHON NAMES python3 REQUIRED)

execute_process(COMMAND ${PAYLOAD_PYTHON} ${PAYLOAD_CHECKER} check --disk ${DISK_FORMAT} ${PACKAGE_DIR}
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

function(payload_files var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM" "")
  payload_rows(rows)
  set(out)
  foreach(row IN LISTS rows)
    string(REPLACE ":" ";" row ${row})
    list(GET row 0 program)
    list(GET row 1 name)
    if(NOT arg_PROGRAM OR program STREQUAL arg_PROGRAM)
      list(APPEND out ${name})
    endif()
  endforeach()
  set(${var} ${out} PARENT_SCOPE)
endfunction()

function(payload_programs var)
  payload_rows(rows)
  set(out)
  foreach(row IN LISTS rows)
    string(REPLACE ":" ";" row ${row})
    list(GET row 0 program)
    list(APPEND out ${program})
  endforeach()
  list(REMOVE_DUPLICATES out)
  set(${var} ${out} PARENT_SCOPE)
endfunction()
