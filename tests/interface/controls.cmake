# The controls, text views and list views, on the offscreen display.
orchard_test(interface_controls_test
	SOURCES ${CMAKE_CURRENT_LIST_DIR}/ControlTest.cpp
		${CMAKE_CURRENT_LIST_DIR}/TextViewTest.cpp
		${CMAKE_CURRENT_LIST_DIR}/ListViewTest.cpp
		${CMAKE_CURRENT_LIST_DIR}/PictureButtonTest.cpp
	LIBS platform_interface platform_test_main
	OWN_MAIN)
