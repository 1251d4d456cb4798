# The background-image page (window side).
add_library(vt_background_ui STATIC background/dlgbackgroundimage.cpp)
target_link_libraries(vt_background_ui PUBLIC vt_manager_pagebase vt_background_core fw_ansi)
