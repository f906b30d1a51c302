# Menus, pictures and replicants: sources of the interface kit kept apart from
# the kit's core.
target_sources(platform_interface PRIVATE
	${CMAKE_CURRENT_LIST_DIR}/ArchiveClasses.cpp
	${CMAKE_CURRENT_LIST_DIR}/Dragger.cpp
	${CMAKE_CURRENT_LIST_DIR}/Menu.cpp
	${CMAKE_CURRENT_LIST_DIR}/MenuBar.cpp
	${CMAKE_CURRENT_LIST_DIR}/MenuItem.cpp
	${CMAKE_CURRENT_LIST_DIR}/MenuSession.cpp
	${CMAKE_CURRENT_LIST_DIR}/MenuWindow.cpp
	${CMAKE_CURRENT_LIST_DIR}/Picture.cpp
	${CMAKE_CURRENT_LIST_DIR}/PopUpMenu.cpp
	${CMAKE_CURRENT_LIST_DIR}/ReplicantArchive.cpp
	${CMAKE_CURRENT_LIST_DIR}/Shelf.cpp)
