# The recordings page (window side).
add_library(vt_recordings_ui STATIC recordings/dlgrecord.cpp)
target_link_libraries(vt_recordings_ui PUBLIC vt_manager_pagebase vt_recordings_core fw_ansi)
