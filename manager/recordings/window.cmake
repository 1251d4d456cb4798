# The recordings page's window side (included by manager/CMakeLists.txt on
# Windows): the jobs on worker threads, then the page itself.
set(_rec ${CMAKE_CURRENT_LIST_DIR})

add_library(vt_recordings_jobs STATIC ${_rec}/recordjobs.cpp)
target_link_libraries(vt_recordings_jobs PUBLIC vt_recordings_core vt_device_win fw_ansi winmm shell32 ole32)

vt_add_test(recordjobs_test SOURCES ${_rec}/recordjobs_test.cpp LIBS vt_recordings_jobs vt_micsim_core wintest
            FIXTURES audio DEPENDS micsim)

add_library(vt_recordings_ui STATIC ${_rec}/dlgrecord.cpp)
target_link_libraries(vt_recordings_ui PUBLIC vt_manager_pagebase vt_manager_controls vt_background_shell
                      vt_recordings_jobs fw_ansi comctl32)

# The page hosted in a test program, against micsim and the real registry.
vt_add_test(dlgrecord_test SOURCES ${_rec}/dlgrecord_test.cpp $<TARGET_OBJECTS:vt_manager_res>
            LIBS vt_recordings_ui vt_micsim_core wintest FIXTURES audio DEPENDS micsim vtmtool
            LOCKS vt_registry_veltrane vt_desktop_folder PROPERTIES TIMEOUT 120)
