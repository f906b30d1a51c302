# Configures and builds the client project against the package, as a program
# outside the tree would be built: cmake -P BuildClient.cmake with SOURCE,
# BINARY, PACKAGE (the OrchardFS_DIR), GENERATOR and CXX.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
                        -DCMAKE_CXX_COMPILER=${CXX} -DOrchardFS_DIR=${PACKAGE}
                RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "the client project does not configure against ${PACKAGE}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the client does not build against ${PACKAGE}")
endif()
