# add_dosbox_test(NAME SCRIPT [TIMEOUT seconds] [CASES case...] [LABELS label...])
#
# Registers the Python unittest file SCRIPT (relative to the calling folder)
# as the CTest test NAME, labelled `dosbox`. CASES (a TestCase class, or
# Class.test_name) runs only those cases, so that one file can be split into
# several CTest tests that ctest -j runs side by side. A test that is
# skipped, or a file without tests, fails. The test sees:
#   DOS_BIN_DIR  the build's DOS programs (${CMAKE_BINARY_DIR}/dos)
#   SOURCE_DIR   the source tree
#   PYTHONPATH   the harness (scripts/dosbox/, which the demo and the benchmark
#                use too) and this folder, so `import dosbox_harness` and
#                the scenarios' shared modules work
# TIMEOUT (default 300 s) bounds the whole file; each DOSBox run inside has
# its own, shorter limit.
#
# Every call is also written down for the test dosbox_scenarios_registered,
# which fails when a test of a test_*.py file in the harness folder (or of a
# SCRIPT registered from elsewhere) is in no call, so a scenario class that
# was never given a row cannot go unnoticed. Can be included from any folder.
include_guard(GLOBAL)

# The harness uses the standard library only, and the build's one python3
# (PYTHON, cmake/Payload.cmake).
find_program(DOSBOX_EXECUTABLE dosbox)
if(NOT DOSBOX_EXECUTABLE)
  message(WARNING "dosbox not found: the dosbox tests will fail (apt-get install dosbox)")
  set(DOSBOX_EXECUTABLE dosbox)
endif()

set_property(GLOBAL PROPERTY DOSBOX_HARNESS_DIR ${CMAKE_CURRENT_LIST_DIR})

# The rows are kept on this target and written out when the build is
# generated, so calls from folders configured later are in the list too.
add_custom_target(dosbox_scenarios)
set(registrations ${CMAKE_BINARY_DIR}/dosbox_scenarios.txt)
file(GENERATE OUTPUT ${registrations}
  CONTENT "$<JOIN:$<TARGET_PROPERTY:dosbox_scenarios,DOSBOX_ROWS>,\n>\n")
add_test(NAME dosbox_scenarios_registered
  COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_registered.py
          ${CMAKE_CURRENT_LIST_DIR} ${registrations})
set_tests_properties(dosbox_scenarios_registered PROPERTIES
  LABELS dosbox TIMEOUT 60
  ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/scripts/dosbox:${CMAKE_CURRENT_LIST_DIR};SOURCE_DIR=${CMAKE_SOURCE_DIR}")

function(add_dosbox_test name script)
  cmake_parse_arguments(ARG "" "TIMEOUT" "CASES;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  get_property(harness GLOBAL PROPERTY DOSBOX_HARNESS_DIR)
  get_filename_component(script_path ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${name}
    COMMAND ${PYTHON} ${harness}/run_unittest.py ${script_path} ${ARG_CASES}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES
    LABELS "dosbox;${ARG_LABELS}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "DOS_BIN_DIR=${CMAKE_BINARY_DIR}/dos;SOURCE_DIR=${CMAKE_SOURCE_DIR};PYTHONPATH=${CMAKE_SOURCE_DIR}/scripts/dosbox:${harness};DOSBOX=${DOSBOX_EXECUTABLE}")
  string(JOIN "\t" row ${script_path} ${ARG_CASES})
  set_property(TARGET dosbox_scenarios APPEND PROPERTY DOSBOX_ROWS "${row}")
endfunction()
