# The port panel. vtx_panel holds its logic that needs no widget (traffic queue and drain, pane
# text shaping, the pane's text and its search index, send history, line-by-line cursor, status
# texts, console text, the blend of glyph coverage); vtx_panel_gui the panel widget itself, its
# receive pane and its side of the cloud console.
add_library(vtx_panel STATIC
    ${CMAKE_CURRENT_LIST_DIR}/trafficqueue.h ${CMAKE_CURRENT_LIST_DIR}/trafficqueue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/displaybatch.h ${CMAKE_CURRENT_LIST_DIR}/displaybatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trafficdrain.h ${CMAKE_CURRENT_LIST_DIR}/trafficdrain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/receiveflow.h ${CMAKE_CURRENT_LIST_DIR}/receiveflow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/panellogging.h ${CMAKE_CURRENT_LIST_DIR}/panellogging.cpp
    ${CMAKE_CURRENT_LIST_DIR}/panetextshaper.h ${CMAKE_CURRENT_LIST_DIR}/panetextshaper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sendhistory.h ${CMAKE_CURRENT_LIST_DIR}/sendhistory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sendpath.h ${CMAKE_CURRENT_LIST_DIR}/sendpath.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linebylinecursor.h ${CMAKE_CURRENT_LIST_DIR}/linebylinecursor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/consoletext.h ${CMAKE_CURRENT_LIST_DIR}/consoletext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/portstatustext.h ${CMAKE_CURRENT_LIST_DIR}/portstatustext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/panelstatus.h ${CMAKE_CURRENT_LIST_DIR}/panelstatus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/autoreconnect.h ${CMAKE_CURRENT_LIST_DIR}/autoreconnect.cpp
    ${CMAKE_CURRENT_LIST_DIR}/portlistcache.h ${CMAKE_CURRENT_LIST_DIR}/portlistcache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/coverageblend.h ${CMAKE_CURRENT_LIST_DIR}/coverageblend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/panetext.h ${CMAKE_CURRENT_LIST_DIR}/panetext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/glyphbyglyph.h ${CMAKE_CURRENT_LIST_DIR}/glyphbyglyph.cpp
    ${CMAKE_CURRENT_LIST_DIR}/panesearchindex.h ${CMAKE_CURRENT_LIST_DIR}/panesearchindex.cpp
)
target_link_libraries(vtx_panel PUBLIC vtx_codec vtx_connection vtx_settings)
target_link_libraries(vtx_core INTERFACE vtx_panel)

add_library(vtx_panel_gui STATIC
    ${CMAKE_CURRENT_LIST_DIR}/receivepane.h ${CMAKE_CURRENT_LIST_DIR}/receivepane.cpp
    ${CMAKE_CURRENT_LIST_DIR}/receivedisplay.h ${CMAKE_CURRENT_LIST_DIR}/receivedisplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/panelsplitlayout.h ${CMAKE_CURRENT_LIST_DIR}/panelsplitlayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/panelformbinding.h ${CMAKE_CURRENT_LIST_DIR}/panelformbinding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/elidingstatuslabel.h ${CMAKE_CURRENT_LIST_DIR}/elidingstatuslabel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serialportwidgetform.h ${CMAKE_CURRENT_LIST_DIR}/serialportwidgetform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serialportwidget.h ${CMAKE_CURRENT_LIST_DIR}/serialportwidget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/panelconsole.h ${CMAKE_CURRENT_LIST_DIR}/panelconsole.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serialportwidgetstatus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serialportwidgetsend.cpp
)
target_link_libraries(vtx_panel_gui PUBLIC
    vtx_panel vtx_pane_gui vtx_panel_editors_gui vtx_codec vtx_logging vtx_connection vtx_settings vtx_cloud
    Qt6::Widgets)
target_link_libraries(vtx_gui INTERFACE vtx_panel_gui)
