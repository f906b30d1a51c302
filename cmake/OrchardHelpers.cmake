# orchard_kit(NAME SOURCES... [DEPENDS kits...] [LIBS libs...])
# Builds one kit of the platform layer as a static library named platform_<NAME>.
# Its users see the public headers only; the kits' own sources also see their
# internal headers, and the hooks that higher kits install in lower ones.
function(orchard_kit name)
  cmake_parse_arguments(K "" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  add_library(platform_${name} STATIC ${K_SOURCES})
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

# orchard_test(NAME SOURCES... LIBS libs... [LABELS labels...] [TIMEOUT seconds] [OWN_MAIN])
# One GoogleTest executable, registered test by test with CTest. OWN_MAIN leaves
# out gtest's main, for tests that bring the layer's own (the display's, say).
function(orchard_test name)
  cmake_parse_arguments(T "OWN_MAIN" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${ORCHARD_PLATFORM_INCLUDE} ${ORCHARD_PROGRAM_INCLUDE}
                             ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()
