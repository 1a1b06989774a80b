# cmake -DNM=nm -DEXE=NAME.EXE -DELF=NAME.elf -P ReportSize.cmake: prints
# "NAME.EXE: N bytes, segment headroom M bytes", M being what cmake/dos.ld
# leaves free in the program's 64 KB segment beside code, data, .bss and
# the stack it keeps (__segment_headroom); a compact program says how much
# memory it keeps instead (__keep_paragraphs).
file(SIZE ${EXE} size)
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed OR NOT symbols MATCHES "([0-9a-f]+) A __segment_headroom")
  message(FATAL_ERROR "${ELF}: no __segment_headroom")
endif()
math(EXPR headroom "0x${CMAKE_MATCH_1}")
get_filename_component(name ${EXE} NAME)
if(symbols MATCHES " A __compact" AND symbols MATCHES "([0-9a-f]+) A __keep_paragraphs")
  math(EXPR kept "0x${CMAKE_MATCH_1} * 16")
  message(NOTICE "${name}: ${size} bytes, keeps ${kept} bytes of memory while it runs")
else()
  message(NOTICE "${name}: ${size} bytes, segment headroom ${headroom} bytes")
endif()
