# cmake -DNM=nm -DEXE=NAME.EXE -DELF=NAME.elf -P ReportSize.cmake: prints
# "NAME.EXE: N bytes, segment headroom M bytes", M being what cmake/dos.ld
# leaves free in the program's 64 KB segment beside code, data, .bss and
# the stack it keeps (__segment_headroom).
file(SIZE ${EXE} size)
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed OR NOT symbols MATCHES "([0-9a-f]+) A __segment_headroom")
  message(FATAL_ERROR "${ELF}: no __segment_headroom")
endif()
math(EXPR headroom "0x${CMAKE_MATCH_1}")
get_filename_component(name ${EXE} NAME)
message(NOTICE "${name}: ${size} bytes, segment headroom ${headroom} bytes")
