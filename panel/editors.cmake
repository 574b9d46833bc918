# Reusable editors of the port panel: the connection settings widget with its serial and network
# parameter pages (also embedded by the options dialog), and the receive pane's find bar.
add_library(vtx_panel_editors_gui STATIC
    ${CMAKE_CURRENT_LIST_DIR}/boundedintvalidator.h ${CMAKE_CURRENT_LIST_DIR}/boundedintvalidator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serialparameterseditor.h ${CMAKE_CURRENT_LIST_DIR}/serialparameterseditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/networkparameterseditor.h ${CMAKE_CURRENT_LIST_DIR}/networkparameterseditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/connectionsettingswidget.h ${CMAKE_CURRENT_LIST_DIR}/connectionsettingswidget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/receivefindbar.h ${CMAKE_CURRENT_LIST_DIR}/receivefindbar.cpp
)
target_link_libraries(vtx_panel_editors_gui PUBLIC vtx_pane_gui vtx_connection vtx_settings Qt6::Widgets)
target_link_libraries(vtx_gui INTERFACE vtx_panel_editors_gui)
