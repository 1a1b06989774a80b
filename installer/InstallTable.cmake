# make_install_table(PROGRAM OUT [DISK k]): writes OUT, the install table of
# the installer build PROGRAM (its rows on disk k of a set), from the payload
# list (cmake/Payload.cmake), which
# was checked when the build was configured: 1 to 64 rows (MAX_INSTALL_FILES
# of install_table.h), DOS 8.3 names. The file is rewritten only when its
# text changes.
function(make_install_table program out)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "DISK" "")
  if(arg_DISK)
    payload_files(files PROGRAM ${program} DISK ${arg_DISK})
  else()
    payload_files(files PROGRAM ${program})
  endif()
  set(names)
  set(extensions)
  foreach(file IN LISTS files)
    string(REPLACE "." ";" parts ${file})
    list(GET parts 0 name)
    list(GET parts 1 extension)
    list(APPEND names "\"${name}\"")
    list(APPEND extensions "\"${extension}\"")
  endforeach()
  string(JOIN ", " NAMES ${names})
  string(JOIN ", " EXTENSIONS ${extensions})
  set(PROGRAM ${program})
  configure_file(${CMAKE_SOURCE_DIR}/installer/install_table.cpp.in ${out} @ONLY)
endfunction()
