# orchard_kit(NAME SOURCES... [DEPENDS kits...] [LIBS libs...])
# Builds one kit of the platform layer as a library named platform_<NAME>.
# Its users see the public headers only; the kits' own sources also see their
# internal headers, and the hooks that higher kits install in lower ones.
function(orchard_kit name)
  cmake_parse_arguments(K "" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  add_library(platform_${name} ${ORCHARD_LIBRARY_TYPE} ${K_SOURCES})
  target_include_directories(platform_${name} PUBLIC ${ORCHARD_PLATFORM_INCLUDE})
  target_include_directories(platform_${name} PRIVATE ${ORCHARD_PLATFORM_INTERNAL})
  foreach(dep ${K_DEPENDS})
    target_link_libraries(platform_${name} PUBLIC platform_${dep})
  endforeach()
  if(K_LIBS)
    target_link_libraries(platform_${name} PUBLIC ${K_LIBS})
  endif()
endfunction()

include(GoogleTest)

# orchard_kits_to_start(OUT libs...)
# Which of the layer's kits a program linking these libraries starts in its
# main (tests/StartLayer.h): 2 the interface kit (with the storage kit), 1 the
# storage kit, 0 none. Only those two kits install hooks.
function(orchard_kits_to_start out)
  set(level 0)
  set(seen "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(lib IN_LIST seen OR NOT lib MATCHES "^(platform|orchard)_" OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    if(lib STREQUAL platform_interface)
      set(level 2)
    elseif(lib STREQUAL platform_storage AND level LESS 1)
      set(level 1)
    endif()
    get_target_property(deps ${lib} LINK_LIBRARIES)
    if(deps)
      list(APPEND queue ${deps})
    endif()
  endwhile()
  set(${out} ${level} PARENT_SCOPE)
endfunction()

# orchard_test(NAME SOURCES... LIBS libs... [LABELS labels...] [TIMEOUT seconds] [OWN_MAIN])
# One GoogleTest executable, registered test by test with CTest. Its main
# (tests/TestMain.cpp) starts the kits it links; OWN_MAIN leaves it out, for
# tests that bring the layer's own (the display's, say), which starts them.
function(orchard_test name)
  cmake_parse_arguments(T "OWN_MAIN" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${ORCHARD_PLATFORM_INCLUDE} ${ORCHARD_PROGRAM_INCLUDE}
                             ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest)
  if(NOT T_OWN_MAIN)
    orchard_kits_to_start(level ${T_LIBS})
    target_link_libraries(${name} PRIVATE orchard_test_main_${level})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()
