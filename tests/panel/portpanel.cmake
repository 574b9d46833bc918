# Port panel: its logic without widgets, and the SerialPortWidget against real peers.
vtx_add_test(tst_panellogic SOURCES tst_panellogic.cpp LIBS vtx_panel)
vtx_add_test(tst_panelunits SOURCES tst_panelunits.cpp LIBS vtx_panel)
vtx_add_test(tst_panesearchindex SOURCES tst_panesearchindex.cpp LIBS vtx_panel)
vtx_add_test(tst_serialportwidget SOURCES tst_serialportwidget.cpp LIBS vtx_panel_gui)
vtx_add_test(tst_receivepane SOURCES tst_receivepane.cpp LIBS vtx_panel_gui)
vtx_add_test(tst_panellayout SOURCES tst_panellayout.cpp LIBS vtx_panel_gui)
vtx_add_test(tst_portpanelnetwork SOURCES tst_portpanelnetwork.cpp LIBS vtx_panel_gui)
vtx_add_test(tst_portpanelreconnect SOURCES tst_portpanelreconnect.cpp LIBS vtx_panel_gui
             TIMEOUT 240)
vtx_add_test(tst_panelconsole SOURCES tst_panelconsole.cpp LIBS vtx_panel_gui)
vtx_add_test(tst_panelfaults SOURCES tst_panelfaults.cpp LIBS vtx_panel_gui TIMEOUT 240)
