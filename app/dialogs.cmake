# The dialogs that edit several port panels at once, and the new-connection chooser.
add_library(vtx_dialogs_gui STATIC
    ${CMAKE_CURRENT_LIST_DIR}/multiportsettingdlg.h ${CMAKE_CURRENT_LIST_DIR}/multiportsettingdlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/newconnection.h ${CMAKE_CURRENT_LIST_DIR}/newconnection.cpp
)
target_link_libraries(vtx_dialogs_gui PUBLIC vtx_settings_gui Qt6::Widgets)
target_link_libraries(vtx_gui INTERFACE vtx_dialogs_gui)
