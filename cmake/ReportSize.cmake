# cmake -DNM=nm -DEXE=NAME.EXE -DELF=NAME.elf [-DPACKED=TRUE] -P ReportSize.cmake:
# prints "NAME.EXE: N bytes, segment headroom M bytes", M being what
# cmake/dos.ld leaves free in the program's 64 KB segment beside code, data,
# .bss and the stack it keeps (__segment_headroom); for a packed program
# also what the stub's check of it costs (NAME.packed.elf's __check_bytes
# and __check_instructions, cmake/dos_packed.ld).
function(symbol_value elf name out)
  execute_process(COMMAND ${NM} ${elf} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed OR NOT symbols MATCHES "([0-9a-f]+) A ${name}")
    message(FATAL_ERROR "${elf}: no ${name}")
  endif()
  math(EXPR value "0x${CMAKE_MATCH_1}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

file(SIZE ${EXE} size)
symbol_value(${ELF} __segment_headroom headroom)
get_filename_component(name ${EXE} NAME)
message(NOTICE "${name}: ${size} bytes, segment headroom ${headroom} bytes")
if(PACKED)
  string(REGEX REPLACE "\\.elf$" ".packed.elf" packed ${ELF})
  symbol_value(${packed} __check_bytes check_bytes)
  symbol_value(${packed} __check_instructions check_instructions)
  message(NOTICE "${name}: the stub's check ${check_bytes} bytes, ${check_instructions} instructions a start")
endif()
