# Menus, pictures and replicants on the offscreen display.
orchard_test(interface_menu_test
	SOURCES ${CMAKE_CURRENT_LIST_DIR}/MenuTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MenuBarTest.cpp
	LIBS platform_interface platform_test_main
	OWN_MAIN)

# The add-on that the shelf tests load finds the layer in the test program,
# which exports its symbols for it.
add_library(interface_replicant_add_on MODULE ${CMAKE_CURRENT_LIST_DIR}/ReplicantTestAddOn.cpp)
target_include_directories(interface_replicant_add_on PRIVATE ${ORCHARD_PLATFORM_INCLUDE})
orchard_test(interface_replicant_test
	SOURCES ${CMAKE_CURRENT_LIST_DIR}/PictureTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ReplicantTest.cpp
	LIBS platform_interface platform_test_main
	OWN_MAIN)
set_target_properties(interface_replicant_test PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(interface_replicant_test interface_replicant_add_on)
target_compile_definitions(interface_replicant_test PRIVATE
	REPLICANT_TEST_ADD_ON_PATH="$<TARGET_FILE:interface_replicant_add_on>")
