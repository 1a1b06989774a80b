# cmake -DNM=nm -DEXE=NAME.EXE -DELF=NAME.elf [-DPACKED=TRUE] -P ReportSize.cmake:
# prints "NAME.EXE: N bytes, segment headroom M bytes", M being what
# cmake/dos.ld leaves free in the program's 64 KB segment beside code, data,
# .bss and the stack it keeps (__segment_headroom); a compact program says
# how much memory it keeps instead (__keep_paragraphs); a packed program
# also what the stub's check of it costs (NAME.packed.elf's __check_bytes
# and __check_instructions, cmake/dos_packed.ld).
function(symbol_value symbols file name out)
  if(NOT symbols MATCHES "([0-9a-f]+) A ${name}")
    message(FATAL_ERROR "${file}: no ${name}")
  endif()
  math(EXPR value "0x${CMAKE_MATCH_1}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(symbols_of elf out)
  execute_process(COMMAND ${NM} ${elf} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${elf}: nm failed")
  endif()
  set(${out} "${symbols}" PARENT_SCOPE)
endfunction()

file(SIZE ${EXE} size)
symbols_of(${ELF} symbols)
symbol_value("${symbols}" ${ELF} __segment_headroom headroom)
get_filename_component(name ${EXE} NAME)
if(symbols MATCHES " A __compact" AND symbols MATCHES "([0-9a-f]+) A __keep_paragraphs")
  math(EXPR kept "0x${CMAKE_MATCH_1} * 16")
  message(NOTICE "${name}: ${size} bytes, keeps ${kept} bytes of memory while it runs")
else()
  message(NOTICE "${name}: ${size} bytes, segment headroom ${headroom} bytes")
endif()
if(PACKED)
  string(REGEX REPLACE "\\.elf$" ".packed.elf" packed ${ELF})
  symbols_of(${packed} packed_symbols)
  symbol_value("${packed_symbols}" ${packed} __check_bytes check_bytes)
  symbol_value("${packed_symbols}" ${packed} __check_instructions check_instructions)
  message(NOTICE "${name}: the stub's check ${check_bytes} bytes, ${check_instructions} instructions a start")
endif()
