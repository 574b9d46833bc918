#pragma once

#include "connection/connectionsettings.h"
#include "settings/formatsetting.h"

#include <QVariant>

#include <vector>

// The per-panel settings fields as both stores keep them: the session file (one group per
// panel) and the last-used store (panel 0's values between runs). Each field is described once
// here; sessionfile.cpp and appsettings.cpp walk the table, so a new field is added in one place.
// A few fields whose stored form differs between the stores (fonts, target hosts, the session's
// numeric logging flag, the session's rotate time fallback) are handled beside the table.
struct PanelFieldRecord
{
    ConnectionSettings &connection;
    FormatSetting &format;
};

struct PanelField
{
    // How the stored value becomes the field's value (and back).
    enum class Conversion { Int, Bool, String, Port, Color, Time };

    const char *sessionKey;  // nullptr: not kept in session files
    const char *lastUsedKey; // nullptr: not kept in the last-used store
    Conversion conversion;
    // The block of the session writer's progress the field belongs to (10, 20, 30 or 50).
    int sessionBlock;
    // A session file without the key gives the record's default instead of zero or empty.
    bool sessionDefault;
    // The last-used store without the key gives the record's default instead of zero or empty.
    bool lastUsedDefault;
    // The last-used store writes it only for a serial connection.
    bool serialOnly;
    QVariant (*get)(const ConnectionSettings &, const FormatSetting &);
    void (*set)(PanelFieldRecord, const QVariant &);

    // The stored form of the field's value, and the field's value from a stored form (an
    // invalid variant for an absent key).
    QVariant stored(const ConnectionSettings &c, const FormatSetting &f) const;
    void load(PanelFieldRecord record, const QVariant &value) const;
};

const std::vector<PanelField> &panelFields();
