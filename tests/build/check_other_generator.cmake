# cmake -DSOURCE=... -DWORK=... -DGENERATOR=... -P check_other_generator.cmake:
# configures the tree with GENERATOR in WORK (made afresh) and has the
# generator's tool look at every rule without building (a dry run), so that
# a rule the other generator refuses fails here.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -G "${GENERATOR}" -S ${SOURCE} -B ${WORK} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE why)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "${GENERATOR}: the configuration failed:\n${why}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} -- -n
                RESULT_VARIABLE dry OUTPUT_QUIET ERROR_VARIABLE why)
if(NOT dry EQUAL 0)
  message(FATAL_ERROR "${GENERATOR}: its tool refuses the rules:\n${why}")
endif()
message(STATUS "${GENERATOR}: configured and every rule read")
