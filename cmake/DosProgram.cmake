# DOS programs: the project's C++ compiled by the host g++ for 16-bit real
# mode (386 instructions), freestanding, and linked by ld into an MZ .EXE
# with cmake/dos.ld. add_dos_program(NAME SOURCES...) builds
# ${CMAKE_BINARY_DIR}/dos/NAME.EXE from the sources and the DOS runtime.

set(DOS_COMPILE_OPTIONS
  -m16 -march=i386 -Oz -mregparm=3 -mpreferred-stack-boundary=2 -fomit-frame-pointer -falign-functions=1 -falign-jumps=1 -falign-loops=1 -falign-labels=1
  -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-asynchronous-unwind-tables
  -fno-stack-protector -fno-threadsafe-statics -fno-builtin -nostdinc++
  -ffunction-sections -fdata-sections -fno-common
  -fno-delete-null-pointer-checks
  -g0 -Wall -Wextra)
set(DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/dos.ld)
set(DOS_OUTPUT_DIR ${CMAKE_BINARY_DIR}/dos)
file(MAKE_DIRECTORY ${DOS_OUTPUT_DIR})

find_program(DOS_LD NAMES ld REQUIRED)
find_program(DOS_OBJCOPY NAMES objcopy REQUIRED)

# Objects compiled with the DOS flags; KIND is OBJECT or STATIC (an archive,
# from which ld takes only the members a program needs).
function(add_dos_objects TARGET)
  add_dos_library(${TARGET} OBJECT ${ARGN})
endfunction()

function(add_dos_library TARGET KIND)
  add_library(${TARGET} ${KIND} ${ARGN})
  target_compile_options(${TARGET} PRIVATE ${DOS_COMPILE_OPTIONS})
  target_include_directories(${TARGET} PRIVATE ${CMAKE_SOURCE_DIR})
  # The host build type's flags (-O2 -g) do not apply to the DOS code.
  set_target_properties(${TARGET} PROPERTIES
    CXX_STANDARD 17
    INTERPROCEDURAL_OPTIMIZATION OFF)
endfunction()

# add_dos_program(NAME source... [LIBRARIES dos_library...])
function(add_dos_program NAME)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES")
  set(objects ${NAME}_dos_objects)
  add_dos_objects(${objects} ${arg_UNPARSED_ARGUMENTS})
  set(extra_libraries)
  set(extra_targets)
  foreach(library IN LISTS arg_LIBRARIES)
    list(APPEND extra_libraries $<TARGET_FILE:${library}>)
    list(APPEND extra_targets ${library})
  endforeach()
  set(exe ${DOS_OUTPUT_DIR}/${NAME}.EXE)
  # ld drops unused sections only for ELF output: link an ELF, then copy
  # its loaded bytes (header, code, data) out as the .EXE.
  set(elf ${DOS_OUTPUT_DIR}/${NAME}.elf)
  add_custom_command(
    OUTPUT ${exe}
    COMMAND ${DOS_LD} -m elf_i386 -nostdlib --gc-sections --no-warn-rwx-segments -u _start
            -T ${DOS_LINKER_SCRIPT} -Map ${DOS_OUTPUT_DIR}/${NAME}.map -o ${elf}
            $<TARGET_OBJECTS:${objects}> ${extra_libraries} $<TARGET_FILE:dos_runtime_dos>
    COMMAND ${DOS_OBJCOPY} -O binary ${elf} ${exe}
    DEPENDS ${objects} dos_runtime_dos ${extra_targets} $<TARGET_OBJECTS:${objects}> $<TARGET_FILE:dos_runtime_dos> ${DOS_LINKER_SCRIPT}
    COMMAND_EXPAND_LISTS
    VERBATIM
    COMMENT "Linking DOS program ${NAME}.EXE")
  add_custom_target(${NAME} ALL DEPENDS ${exe})
endfunction()
