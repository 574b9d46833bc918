#pragma once

#include "connection/connectionsettings.h"
#include "settings/formatsetting.h"

#include <QList>
#include <QStringList>

// What a session document keeps of one port panel.
struct SessionPanel
{
    ConnectionSettings connection;
    FormatSetting format;
    QStringList sendList; // the panel's send history, in the panel's order

    bool operator==(const SessionPanel &o) const;
    bool operator!=(const SessionPanel &o) const { return !(*this == o); }
};

// The whole arrangement of the main window as a session document holds it. The main window
// gathers its panels into one and applies a document read back to a fresh set of panels.
struct SessionDocument
{
    static constexpr int MaxPanels = 16;
    static constexpr int MaxColumns = 16;

    int columnCount = 1;
    bool quickView = true;
    QList<SessionPanel> panels; // panel i is the document's group i

    bool operator==(const SessionDocument &o) const;
    bool operator!=(const SessionDocument &o) const { return !(*this == o); }
};
