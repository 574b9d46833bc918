# The view of a pane's text (PaneText, in vtx_panel): its scroll bar and its own glyph drawing.
# The find bar (vtx_panel_editors_gui) and the port panel's receive pane build on it.
add_library(vtx_pane_gui STATIC
    ${CMAKE_CURRENT_LIST_DIR}/paneview.h ${CMAKE_CURRENT_LIST_DIR}/paneview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paneglyphs.h ${CMAKE_CURRENT_LIST_DIR}/paneglyphs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/panescrollbar.h ${CMAKE_CURRENT_LIST_DIR}/panescrollbar.cpp
)
target_link_libraries(vtx_pane_gui PUBLIC vtx_panel Qt6::Widgets)
target_link_libraries(vtx_gui INTERFACE vtx_pane_gui)
