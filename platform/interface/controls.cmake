# The controls and the views that show text, lists and progress.
target_sources(platform_interface PRIVATE
	${CMAKE_CURRENT_LIST_DIR}/Box.cpp
	${CMAKE_CURRENT_LIST_DIR}/Button.cpp
	${CMAKE_CURRENT_LIST_DIR}/CheckBox.cpp
	${CMAKE_CURRENT_LIST_DIR}/ColorControl.cpp
	${CMAKE_CURRENT_LIST_DIR}/ListItem.cpp
	${CMAKE_CURRENT_LIST_DIR}/ListView.cpp
	${CMAKE_CURRENT_LIST_DIR}/Control.cpp
	${CMAKE_CURRENT_LIST_DIR}/ControlLook.cpp
	${CMAKE_CURRENT_LIST_DIR}/MenuField.cpp
	${CMAKE_CURRENT_LIST_DIR}/OutlineListView.cpp
	${CMAKE_CURRENT_LIST_DIR}/PictureButton.cpp
	${CMAKE_CURRENT_LIST_DIR}/RadioButton.cpp
	${CMAKE_CURRENT_LIST_DIR}/StatusBar.cpp
	${CMAKE_CURRENT_LIST_DIR}/StringView.cpp
	${CMAKE_CURRENT_LIST_DIR}/TextControl.cpp
	${CMAKE_CURRENT_LIST_DIR}/TextRuns.cpp
	${CMAKE_CURRENT_LIST_DIR}/TextView.cpp
	${CMAKE_CURRENT_LIST_DIR}/TextViewInput.cpp
	${CMAKE_CURRENT_LIST_DIR}/TextViewLayout.cpp)
