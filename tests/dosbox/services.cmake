# The DOS services on DOS itself: one CTest test per scenario class of
# test_services.py (each one DOSBox run), so that ctest -j runs them side by side.
include(${CMAKE_CURRENT_LIST_DIR}/DosboxTest.cmake)

foreach(group ChangeDirectory Output Console Input StatusAndKeys Environment RunCommand)
  add_dosbox_test(dosbox_services_${group} ${CMAKE_CURRENT_LIST_DIR}/test_services.py
                  CASES ${group} TIMEOUT 120 LABELS services)
endforeach()
