# The options page that edits one panel's connection and format settings.
add_library(vtx_settings_gui STATIC
    ${CMAKE_CURRENT_LIST_DIR}/settingspanel.h ${CMAKE_CURRENT_LIST_DIR}/settingspanel.cpp
)
target_link_libraries(vtx_settings_gui PUBLIC
    vtx_settings vtx_panel_editors_gui vtx_codec vtx_logging Qt6::Widgets)
target_link_libraries(vtx_gui INTERFACE vtx_settings_gui)
