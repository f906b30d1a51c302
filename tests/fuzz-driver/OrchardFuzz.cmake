# orchard_fuzz_target(NAME SOURCES... LIBS... CORPUS folder [MUTATIONS n])
# A fuzz target (a file defining LLVMFuzzerTestOneInput) built twice:
# as a CTest test that replays the committed corpus, and mutations of it,
# through the shared driver (FuzzReplay.cpp, which starts the kits the target
# links, as FuzzStart.cpp does for libFuzzer), under whatever sanitizers the
# build uses; and, with ORCHARD_FUZZ on a Clang build, as a libFuzzer
# program NAME_fuzzer to run by hand: NAME_fuzzer CORPUS.
option(ORCHARD_FUZZ "Build libFuzzer programs of the fuzz targets (Clang)" OFF)

function(orchard_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS;MUTATIONS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_MUTATIONS)
    set(F_MUTATIONS 2000)
  endif()
  get_filename_component(corpus ${F_CORPUS} ABSOLUTE)
  orchard_kits_to_start(level ${F_LIBS})
  add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz-driver/FuzzReplay.cpp)
  target_compile_definitions(${name}_replay PRIVATE ORCHARD_START_KITS=${level})
  target_include_directories(${name}_replay PRIVATE ${ORCHARD_PLATFORM_INCLUDE}
                             ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
  add_test(NAME ${name}_replay COMMAND ${name}_replay --mutate ${F_MUTATIONS} ${corpus})
  set_tests_properties(${name}_replay PROPERTIES TIMEOUT 120 LABELS fuzz)
  if(ORCHARD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name}_fuzzer ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz-driver/FuzzStart.cpp)
    target_compile_definitions(${name}_fuzzer PRIVATE ORCHARD_START_KITS=${level})
    target_include_directories(${name}_fuzzer PRIVATE ${ORCHARD_PLATFORM_INCLUDE}
                             ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBS})
  endif()
endfunction()
