#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTime>

// Message format codes.
enum MsgFormat : int { MsgHex = 1, MsgText = 2 };

// How a panel shows, sends and logs its traffic. A plain value, copied whole.
struct FormatSetting
{
    int ReceiveMsgForamt = MsgText; // spelled as the stored keys spell it
    int SendMsgFormat = MsgText;
    int SplitterLeft = 10000;
    int SplitterRight = 50000;
    bool RxAutoFeedLine = false;
    int RxLineEndingMode = 0;
    int AutoFeedInterval = 20;
    bool LineByLine = false;
    bool DisplaySendMsg = false;
    bool DisplayMsgTime = false;
    QString RxTimeFormat = QStringLiteral("[Rx][hh:mm:ss.zzz] ");
    QString TxTimeFormat = QStringLiteral("[Tx][hh:mm:ss.zzz] ");
    bool AutoSend = false;
    int SendInterval = 0;
    int SendTimeUnit = 0;
    bool SupportComment = false;
    bool FormatSend = false;
    int SendChecksum = 0;
    bool TxAutoFeedLine = false;
    int TxLineEndingMode = 0;
    bool LogSaveFlag = false;
    QString LogFilePath = defaultLogFilePattern();
    QString LogFileTime = QStringLiteral("[%h:%m:%s.%z] ");
    bool LogTimestampEnabled = false;
    QString ResolvedLogFilePath = QStringLiteral("NULL");
    bool LogRotateAtSize = true;
    int LogRotateSize = 104857600;
    bool LogRotateAtTime = false;
    QTime LogRotateTime = QTime(0, 0, 0, 0);
    bool NeedHourTimeStamp = true;
    int DisplayBufferSize = 10485760;
    QFont LogFont = defaultLogFont();
    bool FormatDisplayColor = false;
    QColor SendTextColor = QColor(0, 0, 0);
    QColor ReceiveTextColor = QColor(0, 0, 0);

    static QString defaultLogFilePattern();
    static QFont defaultLogFont();

    bool operator==(const FormatSetting &o) const;
    bool operator!=(const FormatSetting &o) const { return !(*this == o); }
};

// The loop period a panel runs: a record that never had one (0) sends once a second, as the
// interval boxes start; a stored period keeps its meaning.
inline constexpr int DefaultSendIntervalMs = 1000;
inline int effectiveSendInterval(int sendInterval)
{
    return sendInterval > 0 ? sendInterval : DefaultSendIntervalMs;
}

// Sizes are edited in whole megabytes and stored in bytes.
int bytesToMegabytes(int bytes);
int megabytesToBytes(int megabytes);
