/*
 * Supplies FormatSetting's computed defaults, its memberwise equality and the megabyte and byte
 * conversions used when sizes are edited. The default log path pattern and the default font are
 * static helpers because the header's member initializers call them.
 */
#include "settings/formatsetting.h"

#include <QDir>

QString FormatSetting::defaultLogFilePattern()
{
    // The pattern keeps its % placeholders unexpanded; only the home directory is resolved here.
    return QDir(QDir::homePath()).filePath(QStringLiteral("vtx_%S-%Y%M%D.log"));
}

QFont FormatSetting::defaultLogFont()
{
    QFont font(QStringLiteral("Consolas"));
    font.setPointSize(12);
    return font;
}

bool FormatSetting::operator==(const FormatSetting &o) const
{
    // Compares every member. A member added to FormatSetting must be added here too, or two
    // records that differ only in that member compare equal.
    return ReceiveMsgForamt == o.ReceiveMsgForamt && SendMsgFormat == o.SendMsgFormat
           && SplitterLeft == o.SplitterLeft && SplitterRight == o.SplitterRight
           && RxAutoFeedLine == o.RxAutoFeedLine && RxLineEndingMode == o.RxLineEndingMode
           && AutoFeedInterval == o.AutoFeedInterval && LineByLine == o.LineByLine
           && DisplaySendMsg == o.DisplaySendMsg && DisplayMsgTime == o.DisplayMsgTime
           && RxTimeFormat == o.RxTimeFormat && TxTimeFormat == o.TxTimeFormat
           && AutoSend == o.AutoSend && SendInterval == o.SendInterval
           && SendTimeUnit == o.SendTimeUnit && SupportComment == o.SupportComment
           && FormatSend == o.FormatSend && SendChecksum == o.SendChecksum
           && TxAutoFeedLine == o.TxAutoFeedLine && TxLineEndingMode == o.TxLineEndingMode
           && LogSaveFlag == o.LogSaveFlag && LogFilePath == o.LogFilePath
           && LogFileTime == o.LogFileTime && LogTimestampEnabled == o.LogTimestampEnabled
           && ResolvedLogFilePath == o.ResolvedLogFilePath
           && LogRotateAtSize == o.LogRotateAtSize && LogRotateSize == o.LogRotateSize
           && LogRotateAtTime == o.LogRotateAtTime && LogRotateTime == o.LogRotateTime
           && NeedHourTimeStamp == o.NeedHourTimeStamp
           && DisplayBufferSize == o.DisplayBufferSize && LogFont == o.LogFont
           && FormatDisplayColor == o.FormatDisplayColor && SendTextColor == o.SendTextColor
           && ReceiveTextColor == o.ReceiveTextColor;
}

int bytesToMegabytes(int bytes)
{
    // Integer division truncates: 1572864 bytes gives 1, and anything under 1048576 gives 0.
    return bytes / 1048576;
}

int megabytesToBytes(int megabytes)
{
    // Example: 100 gives 104857600, the default LogRotateSize.
    return megabytes * 1048576;
}
