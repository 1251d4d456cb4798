# The background page's window side (included by manager/CMakeLists.txt in the
# Windows build).

# The shell folder tree, the ID-list helpers and the folder picker; the
# recordings page uses the picker as well.
add_library(vt_background_shell STATIC
  background/shelltree.cpp background/shellpidl.cpp background/systemimages.cpp
  background/xbrowseforfolder.cpp)
target_include_directories(vt_background_shell PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vt_background_shell PUBLIC fw_ansi shell32 ole32 uuid comctl32)
vt_add_test(xbrowseforfolder_test SOURCES background/xbrowseforfolder_test.cpp
            LIBS vt_background_shell wintest)

add_library(vt_background_ui STATIC background/dlgbackgroundimage.cpp)
target_link_libraries(vt_background_ui PUBLIC vt_background_shell vt_manager_pagebase
                      vt_manager_controls vt_background_core fw_ansi)

vt_add_test(dlgbackgroundimage_test SOURCES background/dlgbackgroundimage_test.cpp
            $<TARGET_OBJECTS:vt_manager_res> LIBS vt_background_ui wintest FIXTURES pictures
            LOCKS vt_desktop_folder PROPERTIES TIMEOUT 120)
