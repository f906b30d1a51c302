# Configures and builds the client project against a package, as a program
# outside the tree would be built: cmake -P BuildClient.cmake with SOURCE,
# BINARY, PACKAGE (the OrchardFS_DIR), GENERATOR and CXX. With INSTALL_FROM
# (a build tree) and PREFIX, the build is installed under the prefix first,
# the client is built against the installed package, and it is run once in a
# home of its own to make a new folder there.
if(INSTALL_FROM)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${INSTALL_FROM} --prefix ${PREFIX}
                  OUTPUT_QUIET RESULT_VARIABLE installed)
  if(NOT installed EQUAL 0)
    message(FATAL_ERROR "the build does not install under ${PREFIX}")
  endif()
endif()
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
if(INSTALL_FROM)
  set(home ${BINARY}/home)
  file(REMOVE_RECURSE ${home})
  file(MAKE_DIRECTORY ${home}/runtime)
  file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/config
                          XDG_DATA_HOME=${home}/data XDG_CACHE_HOME=${home}/cache
                          XDG_STATE_HOME=${home}/state XDG_RUNTIME_DIR=${home}/runtime
                          ${BINARY}/fs_exports_client newfolder ${home}
                  OUTPUT_VARIABLE answer RESULT_VARIABLE ran)
  if(NOT ran EQUAL 0 OR NOT answer STREQUAL "0 ${home}/New Folder 1\n"
     OR NOT IS_DIRECTORY "${home}/New Folder")
    message(FATAL_ERROR "the installed client answers \"${answer}\" (exit ${ran})")
  endif()
endif()
