# The payload list, package/files.txt: one file a line, the installer build
# that installs it and its name ("WAVINST NOW_WHAT.WAV"); '#' starts a
# comment line. Changing the list configures the build again.
#
#   payload_files(VAR [PROGRAM name])   the names, in list order: all of
#                                       them, or those of one installer build
set(PAYLOAD_LIST ${CMAKE_SOURCE_DIR}/package/files.txt)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PAYLOAD_LIST})

function(payload_files var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM" "")
  file(STRINGS ${PAYLOAD_LIST} lines)
  set(out)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    # A DOS 8.3 name: the installer's table and the disk hold it as it is.
    if(NOT line MATCHES "^([A-Z]+)[ \t]+([A-Z0-9_-]+\\.[A-Z0-9_-]+)$")
      message(FATAL_ERROR "${PAYLOAD_LIST}:${number}: '${line}' is not 'PROGRAM NAME.EXT' in upper case")
    endif()
    set(program ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(NOT arg_PROGRAM OR program STREQUAL arg_PROGRAM)
      list(APPEND out ${name})
    endif()
  endforeach()
  set(${var} ${out} PARENT_SCOPE)
endfunction()
