/*
 * Describes each remembered panel setting once, as an entry in a static table, so reading and
 * writing settings walk the same list instead of naming every key twice. Each entry pairs a
 * getter, which pulls the value out of a ConnectionSettings and FormatSetting pair, with a setter
 * that writes it back through a PanelFieldRecord. stored applies the entry's conversion to get the
 * form kept in the store, and load hands a value read from the store to the setter.
 * readAppSettings and writeAppSettings both loop over panelFields and skip entries that have no
 * last-used key.
 */
#include "settings/panelfields.h"

#include <QColor>
#include <QTime>

// Returns the value in the form the store keeps. It is used both for writing and for the default
// fallbacks in readAppSettings. Only Port and Color are changed here; the other conversions pass
// the getter's QVariant through unchanged.
QVariant PanelField::stored(const ConnectionSettings &c, const FormatSetting &f) const
{
    // Each getter wraps its member in a QVariant of the member's own type, such as quint16 for the
    // UDP ports, which the Port case reads back with value<quint16>.
    const QVariant value = get(c, f);
    switch (conversion) {
    case Conversion::Port:
        // Example: a udpLocalPort of 5000 is stored as the unsigned number 5000. The Port setters
        // read it back with toUInt and cast it to quint16, so a stored value above 65535 wraps
        // modulo 65536.
        return uint(value.value<quint16>()); // kept as an unsigned number
    case Conversion::Color:
        // Colors are stored as #rrggbb text, so black becomes #000000, and any alpha is dropped.
        // The Color setters parse this text with QColor::fromString.
        return value.value<QColor>().name(QColor::HexRgb);
    default:
        // Int, Bool, String and Time values go into the store as the getter's QVariant, so
        // LogRotateTime is written as a QTime and read back with toTime.
        return value;
    }
}

// No conversion is applied on load; each setter does its own parsing, such as toUInt for ports and
// QColor::fromString for colors. A new Conversion value therefore needs matching code in the
// setters that use it.
void PanelField::load(PanelFieldRecord record, const QVariant &value) const
{
    set(record, value);
}

// Built once on first call and returned by reference, so the table's order is the order in which
// keys are read and written. Entries with nullptr as their key (AutoSend, SendInterval,
// SendTimeUnit, SupportComment, FormatSend) are passed over by readAppSettings and
// writeAppSettings. Each getter and its setter must touch the same member, and the setter's
// conversion must accept what stored produces for that entry. The ReceiveMsgForamt entry keeps
// that spelling because it matches the FormatSetting member.
const std::vector<PanelField> &panelFields()
{
    using V = PanelField::Conversion;
    // clang-format off
    static const std::vector<PanelField> fields = {
        {"PortName", "LastPortName", V::String, 10, false, true, false,
         [](const ConnectionSettings &c, const FormatSetting &) { return QVariant::fromValue(c.name); },
         [](PanelFieldRecord r, const QVariant &v) { r.connection.name = v.toString(); }},
        {"BaudRate", "LastBaudrate", V::Int, 10, false, true, true,
         [](const ConnectionSettings &c, const FormatSetting &) { return QVariant::fromValue(c.baudRate); },
         [](PanelFieldRecord r, const QVariant &v) { r.connection.baudRate = v.toInt(); }},
        {"DataBits", "LastDatabits", V::Int, 10, false, true, true,
         [](const ConnectionSettings &c, const FormatSetting &) { return QVariant::fromValue(c.dataBits); },
         [](PanelFieldRecord r, const QVariant &v) { r.connection.dataBits = v.toInt(); }},
        {"StopBits", "LastStopbits", V::Int, 10, false, true, true,
         [](const ConnectionSettings &c, const FormatSetting &) { return QVariant::fromValue(c.stopBits); },
         [](PanelFieldRecord r, const QVariant &v) { r.connection.stopBits = v.toInt(); }},
        {"Parity", "LastParity", V::Int, 10, false, true, true,
         [](const ConnectionSettings &c, const FormatSetting &) { return QVariant::fromValue(c.parity); },
         [](PanelFieldRecord r, const QVariant &v) { r.connection.parity = v.toInt(); }},
        {"FlowControl", "LastFlowControl", V::Int, 10, false, true, true,
         [](const ConnectionSettings &c, const FormatSetting &) { return QVariant::fromValue(c.flowControl); },
         [](PanelFieldRecord r, const QVariant &v) { r.connection.flowControl = v.toInt(); }},
        {"ReceiveMsgForamt", "LastReceiveMessageFormat", V::Int, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.ReceiveMsgForamt); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.ReceiveMsgForamt = v.toInt(); }},
        {"RxAutoFeedLine", "LastRxAutoFeedLine", V::Bool, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.RxAutoFeedLine); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.RxAutoFeedLine = v.toBool(); }},
        {"RxLineEndingMode", "LastRxLineEndingMode", V::Int, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.RxLineEndingMode); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.RxLineEndingMode = v.toInt(); }},
        {"SplitterLeft", "LastSplitterLeft", V::Int, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.SplitterLeft); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.SplitterLeft = v.toInt(); }},
        {"SplitterRight", "LastSplitterRight", V::Int, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.SplitterRight); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.SplitterRight = v.toInt(); }},
        {"AutoFeedInterval", "LastAutoFeedInterval", V::Int, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.AutoFeedInterval); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.AutoFeedInterval = v.toInt(); }},
        {"DisplaySendMsg", "LastDisplaySendMsg", V::Bool, 20, false, false, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.DisplaySendMsg); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.DisplaySendMsg = v.toBool(); }},
        {"DisplayMsgTime", "LastDisplaySendTime", V::Bool, 20, false, false, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.DisplayMsgTime); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.DisplayMsgTime = v.toBool(); }},
        {"RxTimeFormat", "LastDisplayRxTimeFormat", V::String, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.RxTimeFormat); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.RxTimeFormat = v.toString(); }},
        {"TxTimeFormat", "LastDisplayTxTimeFormat", V::String, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.TxTimeFormat); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.TxTimeFormat = v.toString(); }},
        {"SendMsgFormat", "LastSendMessageFormat", V::Int, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.SendMsgFormat); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.SendMsgFormat = v.toInt(); }},
        {"AutoSend", nullptr, V::Bool, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.AutoSend); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.AutoSend = v.toBool(); }},
        {"SendInterval", nullptr, V::Int, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.SendInterval); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.SendInterval = v.toInt(); }},
        {"SendTimeUnit", nullptr, V::Int, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.SendTimeUnit); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.SendTimeUnit = v.toInt(); }},
        {"SupportComment", nullptr, V::Bool, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.SupportComment); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.SupportComment = v.toBool(); }},
        {"FormatSend", nullptr, V::Bool, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.FormatSend); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.FormatSend = v.toBool(); }},
        {"SendChecksum", "LastSendChecksum", V::Int, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.SendChecksum); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.SendChecksum = v.toInt(); }},
        {"TxAutoFeedLine", "LastTxAutoFeedLine", V::Bool, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.TxAutoFeedLine); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.TxAutoFeedLine = v.toBool(); }},
        {"TxLineEndingMode", "LastTxLineEndingMode", V::Int, 20, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.TxLineEndingMode); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.TxLineEndingMode = v.toInt(); }},
        {"LogSaveFlag", "LastLogSaveFlag", V::Bool, 30, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.LogSaveFlag); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.LogSaveFlag = v.toBool(); }},
        {"LogFilePath", "LastLogFilePath", V::String, 30, true, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.LogFilePath); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.LogFilePath = v.toString(); }},
        {"LogTimestampEnabled", "LastLogTimestampEnabled", V::Bool, 30, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.LogTimestampEnabled); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.LogTimestampEnabled = v.toBool(); }},
        {"LogFileTime", "LastLogTimestamp", V::String, 30, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.LogFileTime); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.LogFileTime = v.toString(); }},
        {"LogRotateAtSize", "LastLogRotateAtSize", V::Bool, 30, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.LogRotateAtSize); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.LogRotateAtSize = v.toBool(); }},
        {"LogRotateSize", "LastLogRotateSize", V::Int, 30, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.LogRotateSize); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.LogRotateSize = v.toInt(); }},
        {"LogRotateAtTime", "LastLogRotateAtTime", V::Bool, 30, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.LogRotateAtTime); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.LogRotateAtTime = v.toBool(); }},
        {"LogRotateTime", "LastLogRotateTime", V::Time, 30, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.LogRotateTime); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.LogRotateTime = v.toTime(); }},
        {"NeedHourTimeStamp", "LastNeedHourTimeStamp", V::Bool, 30, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.NeedHourTimeStamp); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.NeedHourTimeStamp = v.toBool(); }},
        {"DisplayBufferSize", "LastDisplayBufferSize", V::Int, 50, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.DisplayBufferSize); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.DisplayBufferSize = v.toInt(); }},
        {"FormatDisplayColor", "LastFormatDisplayColor", V::Bool, 50, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.FormatDisplayColor); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.FormatDisplayColor = v.toBool(); }},
        {"SendTextColor", "LastSendTextColor", V::Color, 50, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.SendTextColor); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.SendTextColor = QColor::fromString(v.toString()); }},
        {"ReceiveTextColor", "LastReceiveTextColor", V::Color, 50, false, true, false,
         [](const ConnectionSettings &, const FormatSetting &f) { return QVariant::fromValue(f.ReceiveTextColor); },
         [](PanelFieldRecord r, const QVariant &v) { r.format.ReceiveTextColor = QColor::fromString(v.toString()); }},
        {"LastTargetPort", "LastTargetPort", V::Int, 50, false, true, false,
         [](const ConnectionSettings &c, const FormatSetting &) { return QVariant::fromValue(c.targetPort); },
         [](PanelFieldRecord r, const QVariant &v) { r.connection.targetPort = v.toInt(); }},
        {"UdpLocalPort", "LastUdpLocalPort", V::Port, 50, false, true, false,
         [](const ConnectionSettings &c, const FormatSetting &) { return QVariant::fromValue(c.udpLocalPort); },
         [](PanelFieldRecord r, const QVariant &v) { r.connection.udpLocalPort = static_cast<quint16>(v.toUInt()); }},
        {"UdpServerPort", "LastUdpServerPort", V::Port, 50, true, true, false,
         [](const ConnectionSettings &c, const FormatSetting &) { return QVariant::fromValue(c.udpServerPort); },
         [](PanelFieldRecord r, const QVariant &v) { r.connection.udpServerPort = static_cast<quint16>(v.toUInt()); }},
        {"ConnMode", "LastConnMode", V::Int, 50, false, true, false,
         [](const ConnectionSettings &c, const FormatSetting &) { return QVariant::fromValue(c.connMode); },
         [](PanelFieldRecord r, const QVariant &v) { r.connection.connMode = v.toInt(); }},
    };
    // clang-format on
    return fields;
}
