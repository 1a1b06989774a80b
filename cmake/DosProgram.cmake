# DOS programs: the project's C++ compiled by the host g++ for 16-bit real
# mode (386 instructions), freestanding, and linked by ld into an MZ .EXE
# with cmake/dos.ld. The objects hold GIMPLE (-flto): g++ drives the link,
# so that the program is compiled as a whole there, where it inlines
# across files (EXPLODE.EXE's image 13,043 bytes in place of 14,180 on
# 3fd2ebf, 2026-12-25).
#
#   add_dos_library(TARGET OBJECT|STATIC source...)
#       a part's DOS flavour: its sources compiled with DOS_COMPILE_OPTIONS
#       (read them back from the target, $<TARGET_PROPERTY:TARGET,COMPILE_OPTIONS>,
#       to build the same code another way)
#   add_dos_program(NAME [PACKED] [NO_ENVIRONMENT|PATH_ONLY] [COMPACT] [FILE_NAME name]
#                   [OUTPUT_DIR dir] [source...] [PARTS dos_object_library...])
#       ${CMAKE_BINARY_DIR}/dos/NAME.EXE from the objects of the PARTS, the
#       sources and the DOS runtime (dos_runtime_dos); NAME.elf and NAME.map
#       are that link. The build prints the file's size and the headroom
#       left in the program's 64 KB segment.
#       PACKED: NAME.EXE holds the image packed behind the expanding stub
#       (dos/packed_stub.S, cmake/dos_packed.ld), which checks it first and
#       says "NAME.EXE is damaged" when it does not pass; NAME.unpacked.exe
#       is the program as linked, NAME.packed.elf and NAME.packed.map the
#       stub's link. The build prints the check's bytes and instructions.
#       NO_ENVIRONMENT: the start-up copies no environment (for a program
#       that never reads it).
#       PATH_ONLY: the start-up takes the program path but copies no
#       environment (for a program that only passes it on to others).
#       COMPACT: the program keeps only its image, .bss and stack of its
#       segment (for one that waits in memory while others run).

# -fno-optimize-sibling-calls, -fipa-pta and -fno-caller-saves: 73 bytes
# less of EXPLODE.EXE packed (3fd2ebf, 2026-12-25), 3,500 instructions more over the disk's
# decoding (bench/count_decode.sh). -fcall-used-edi (EDI saved by a caller
# that needs it, not by every function that uses it; the assembly of the
# start and the handlers keeps nothing in it across a call): 46 bytes less
# (8,008 -> 7,962), its expansion 99 instructions more a start, the disk's
# decoding 5,544 fewer. Then -fno-tree-loop-im, -fno-tree-scev-cprop and
# -fno-shrink-wrap: 7,942, 7,932 and 7,922 bytes, the expansion 796
# instructions shorter, the decoding 21,973 instructions fewer (those four
# on 70ada30, 2027-01-04; bench/count_decode.sh and the build's size line).
set(DOS_COMPILE_OPTIONS
  -m16 -march=i386 -Oz -flto -fno-optimize-sibling-calls -fipa-pta -fno-caller-saves -fcall-used-edi
  -fno-tree-loop-im -fno-tree-scev-cprop -fno-shrink-wrap
  -mregparm=3 -mpreferred-stack-boundary=2 -fomit-frame-pointer -falign-functions=1 -falign-jumps=1 -falign-loops=1 -falign-labels=1
  -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-asynchronous-unwind-tables
  -fno-stack-protector -fno-threadsafe-statics -fno-builtin -nostdinc++
  -ffunction-sections -fdata-sections -fno-common
  -fno-delete-null-pointer-checks
  -DDOS_PROGRAM
  -g0 -Wall -Wextra -Wshadow)
set(DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/dos.ld)
set(DOS_OUTPUT_DIR ${CMAKE_BINARY_DIR}/dos)
file(MAKE_DIRECTORY ${DOS_OUTPUT_DIR})

find_program(DOS_LD NAMES ld REQUIRED)
find_program(DOS_OBJCOPY NAMES objcopy REQUIRED)
find_program(DOS_AS NAMES as REQUIRED)
find_program(DOS_NM NAMES nm REQUIRED)
set(DOS_PACKED_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/dos_packed.ld)
set(DOS_PACKED_STUB ${CMAKE_SOURCE_DIR}/dos/packed_stub.S)
set(DOS_REPORT_SIZE ${CMAKE_SOURCE_DIR}/cmake/ReportSize.cmake)

# KIND is OBJECT or STATIC (an archive, from which ld takes only the members
# a program needs).
function(add_dos_library TARGET KIND)
  add_library(${TARGET} ${KIND} ${ARGN})
  target_compile_options(${TARGET} PRIVATE ${DOS_COMPILE_OPTIONS})
  target_include_directories(${TARGET} PRIVATE ${CMAKE_SOURCE_DIR})
  # The host build type's flags (-O2 -g) do not apply to the DOS code.
  set_target_properties(${TARGET} PROPERTIES
    CXX_STANDARD 17
    INTERPROCEDURAL_OPTIMIZATION OFF)
endfunction()

function(add_dos_program NAME)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PACKED;NO_ENVIRONMENT;PATH_ONLY;COMPACT" "FILE_NAME;OUTPUT_DIR" "PARTS")
  # The target is NAME; the file NAME.EXE, or FILE_NAME.EXE where NAME is
  # one CMake keeps for itself (INSTALL).
  set(file_name ${NAME})
  if(arg_FILE_NAME)
    set(file_name ${arg_FILE_NAME})
  endif()
  set(link_options -Wl,-m,elf_i386,--gc-sections,--no-warn-rwx-segments,--build-id=none,-u,_start)
  if(arg_COMPACT)
    string(APPEND link_options ",--defsym,__compact=1")
  endif()
  # ld lays the objects out in this order: the parts as listed, then the
  # program's own sources.
  set(objects)
  set(object_targets ${arg_PARTS})
  if(arg_NO_ENVIRONMENT)
    list(PREPEND object_targets dos_start_without_environment_dos)
  elseif(arg_PATH_ONLY)
    list(PREPEND object_targets dos_start_path_only_dos)
  endif()
  foreach(part IN LISTS object_targets)
    list(APPEND objects $<TARGET_OBJECTS:${part}>)
  endforeach()
  if(arg_UNPARSED_ARGUMENTS)
    add_dos_library(${NAME}_dos_objects OBJECT ${arg_UNPARSED_ARGUMENTS})
    list(APPEND objects $<TARGET_OBJECTS:${NAME}_dos_objects>)
    list(APPEND object_targets ${NAME}_dos_objects)
  endif()
  # OUTPUT_DIR: one of several programs of one name (the installers of each
  # disk of a set).
  set(output_dir ${DOS_OUTPUT_DIR})
  if(arg_OUTPUT_DIR)
    set(output_dir ${arg_OUTPUT_DIR})
    file(MAKE_DIRECTORY ${output_dir})
  endif()
  set(exe ${output_dir}/${file_name}.EXE)
  # ld drops unused sections only for ELF output: link an ELF, then copy
  # its loaded bytes (header, code, data) out as the .EXE.
  set(elf ${output_dir}/${file_name}.elf)
  set(linked ${exe})
  set(pack_commands)
  set(pack_depends)
  set(byproducts ${elf} ${output_dir}/${file_name}.map)
  if(arg_PACKED)
    set(linked ${output_dir}/${file_name}.unpacked.exe)
    set(base ${output_dir}/${file_name})
    set(pack_commands
      COMMAND $<TARGET_FILE:imagepack> ${linked} ${base}.pack.s ${NAME}.EXE
      COMMAND ${DOS_AS} --32 -o ${base}.pack.o ${base}.pack.s
      COMMAND ${DOS_AS} --32 -o ${base}.stub.o ${DOS_PACKED_STUB}
      COMMAND ${DOS_LD} -m elf_i386 -nostdlib --no-warn-rwx-segments -T ${DOS_PACKED_LINKER_SCRIPT}
              -Map ${base}.packed.map -o ${base}.packed.elf ${base}.stub.o ${base}.pack.o
      COMMAND ${DOS_OBJCOPY} -O binary ${base}.packed.elf ${exe}
      COMMAND $<TARGET_FILE:imagepack> --seal ${exe})
    set(pack_depends imagepack ${DOS_PACKED_STUB} ${DOS_PACKED_LINKER_SCRIPT})
    list(APPEND byproducts ${linked} ${base}.pack.s ${base}.pack.o ${base}.stub.o ${base}.packed.elf
         ${base}.packed.map)
  endif()
  # The options again at the link: the link-time compilation needs -m16.
  # The runtime goes in as objects: ld would not take an archive member for
  # a symbol of top-level assembly (_start), which a GIMPLE object's symbol
  # table leaves out; --gc-sections drops what the program does not use.
  add_custom_command(
    OUTPUT ${exe}
    BYPRODUCTS ${byproducts}
    COMMAND ${CMAKE_CXX_COMPILER} ${DOS_COMPILE_OPTIONS} -static -no-pie -nostdlib
            ${link_options}
            -T ${DOS_LINKER_SCRIPT} -Wl,-Map,${output_dir}/${file_name}.map -o ${elf}
            ${objects} $<TARGET_OBJECTS:dos_runtime_dos>
    COMMAND ${DOS_OBJCOPY} -O binary ${elf} ${linked}
    ${pack_commands}
    COMMAND ${CMAKE_COMMAND} -DNM=${DOS_NM} -DEXE=${exe} -DELF=${elf} -DPACKED=${arg_PACKED} -P ${DOS_REPORT_SIZE}
    DEPENDS ${object_targets} dos_runtime_dos ${objects} $<TARGET_OBJECTS:dos_runtime_dos>
            ${DOS_LINKER_SCRIPT} ${DOS_REPORT_SIZE} ${pack_depends}
    COMMAND_EXPAND_LISTS
    VERBATIM
    COMMENT "Linking DOS program ${file_name}.EXE")
  add_custom_target(${NAME} ALL DEPENDS ${exe})
endfunction()
