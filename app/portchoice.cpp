/*
 * Converts enumerated serial port entries into chooser items and back. fromEntry builds the shown
 * text and a data list, portName recovers the port name from that list or else from the text, and
 * firstFree picks the first listed name that no panel holds.
 */
#include "app/portchoice.h"

#include "connection/connectionsettings.h"

PortChoice PortChoice::fromEntry(const SerialPortEntry &entry)
{
    PortChoice choice;
    const QString shown = portDisplayName(entry.portName);
    choice.text = entry.description.isEmpty()
                      ? shown
                      : shown + QStringLiteral(" (") + entry.description + QLatin1Char(')');
    // The first four items are always present, even when empty, so the name sits at index 0.
    // Vendor and product ids are appended in hex only when known; for example, 4660 gives "1234".
    choice.data << entry.portName << entry.description << entry.manufacturer
                << entry.systemLocation;
    if (entry.hasVendorId)
        choice.data << QString::number(entry.vendorId, 16);
    if (entry.hasProductId)
        choice.data << QString::number(entry.productId, 16);
    return choice;
}

QString PortChoice::portName(const QStringList &data, const QString &text)
{
    if (!data.isEmpty() && !data.constFirst().isEmpty())
        return data.constFirst();
    // Example: the text "COM3 (USB Serial)" with empty data gives "COM3"; a text without " (" is
    // returned whole, trimmed.
    const int description = text.indexOf(QStringLiteral(" ("));
    return (description < 0 ? text : text.left(description)).trimmed();
}

QString PortChoice::firstFree(const QStringList &listed, const QStringList &held)
{
    // The listed order decides which free port wins; an empty listed gives an empty result.
    for (const QString &name : listed) {
        if (!held.contains(name))
            return name;
    }
    return QString();
}
