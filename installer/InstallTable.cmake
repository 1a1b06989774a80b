# make_install_table(PROGRAM OUT): writes OUT, the install table of the
# installer build PROGRAM, from the payload list (cmake/Payload.cmake), which
# was checked when the build was configured: 1 to 64 rows (MAX_INSTALL_FILES
# of install_table.h), DOS 8.3 names. The file is rewritten only when its
# text changes.
function(make_install_table program out)
  payload_files(files PROGRAM ${program})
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
