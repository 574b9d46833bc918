# Connection settings widget and receive find bar.
vtx_add_test(tst_connectionsettingswidget SOURCES tst_connectionsettingswidget.cpp
             LIBS vtx_panel_editors_gui)
vtx_add_test(tst_receivefindbar SOURCES tst_receivefindbar.cpp LIBS vtx_panel_editors_gui)
