/*
 * A tabbed editor for one panel's connection and format settings, with Port, Receive, Send, Log
 * and Display pages built in code. load copies a ConnectionSettings and a FormatSetting into the
 * panel and fills every editor from them; validate checks the log file name; commit reads the
 * editors back into the held copies. Fields that have no editor keep the values they were loaded
 * with. The browse, font and colour buttons go through replaceable picker functions, which
 * setPickers can swap. While the Receive or Log tab is current, a one-second timer refreshes the
 * time and log-name previews, and each tab change resizes the window to fit the current page.
 */
#include "settings/settingspanel.h"

#include "codec/checksum.h"
#include "codec/sendframe.h"
#include "logging/lognaming.h"
#include "panel/connectionsettingswidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace {

// Period of the preview timer; the previews show the current time, so refreshing once a second
// keeps a seconds field in them current.
constexpr int kRefreshIntervalMs = 1000;
// Minimum width of the whole panel, in pixels.
constexpr int kMinimumWidth = 300;
// Sizes are stored in bytes in an int, so 2047 MB is the most a megabyte editor may offer.
constexpr int kMaxMegabytes = std::numeric_limits<int>::max() / 1048576;
// Shortest trimmed log file name that validate accepts while logging is on.
constexpr int kMinLogFileNameLength = 3;
// These indexes follow the addTab order in the constructor (Port 0, Receive 1, Send 2, Log 3,
// Display 4) and must change with it, because onTabChanged runs the preview timer only on these
// two tabs.
constexpr int kReceiveTabIndex = 1;
constexpr int kLogTabIndex = 3;

// load shows these in place of an empty Rx or Tx time format, so committing without edits stores
// them.
const char kDefaultRxTimeFormat[] = "[Rx][hh:mm:ss.zzz] ";
const char kDefaultTxTimeFormat[] = "[Tx][hh:mm:ss.zzz] ";
// Initial preview text; the constructor's load replaces it through onRefreshDisplay.
const char kTimePreviewSample[] = "[22:55:59.987] ";
// Filter string for the log file dialog.
const char kLogFileFilter[] = "Log files (*.log);;All files (*.*);;Text files (*.txt)";

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression; connectEditors finds the buttons by these names.
template <typename T> T *named(T *widget, const char *objectName)
{
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

// Selects the item carrying `data`, or the first item when none does: a code the list does not
// know (a fresh record's 0) must still show something committable.
void selectByData(QComboBox *combo, int data)
{
    const int index = combo->findData(data);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

// Lays out the widgets left to right; the trailing stretch, on by default, keeps them packed to
// the left. The layout has no parent until the caller adds it to another layout.
QHBoxLayout *row(std::initializer_list<QWidget *> widgets, bool stretch = true)
{
    auto *layout = new QHBoxLayout;
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    if (stretch)
        layout->addStretch();
    return layout;
}

// Megabyte editor for the rotate size and the display buffer, running from 1 to kMaxMegabytes; it
// never offers zero.
QSpinBox *megabyteSpinBox(QWidget *parent, const char *objectName)
{
    auto *box = named(new QSpinBox(parent), objectName);
    box->setRange(1, kMaxMegabytes);
    return box;
}

// QTabWidget asks every page for its size hint, whatever its size policy, so the tallest tab
// would set the height of the page for all tabs. This one is as tall as its current tab.
class CurrentTabSizedTabWidget : public QTabWidget
{
public:
    using QTabWidget::QTabWidget;

    // Replaces the tallest page's share of the stock hint with the current page's. For example, a
    // stock height of 400 with a tallest page of 300 and a current page of 120 gives 220; the
    // width stays the stock one.
    QSize sizeHint() const override
    {
        const QSize full = QTabWidget::sizeHint();
        // With no page there is nothing to subtract, so the stock hint stands.
        if (!currentWidget())
            return full;
        int tallest = 0;
        for (int i = 0; i < count(); ++i)
            tallest = qMax(tallest, widget(i)->sizeHint().height());
        return QSize(full.width(), full.height() - tallest + currentWidget()->sizeHint().height());
    }
};

} // namespace

SettingsPanel::SettingsPanel(QWidget *parent)
    : QWidget(parent)
    , m_pickers(platformPickers())
{
    setObjectName(QStringLiteral("SettingsPanel"));
    setMinimumWidth(kMinimumWidth);

    // The timer is only created here; onTabChanged starts and stops it.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(kRefreshIntervalMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &SettingsPanel::onRefreshDisplay);

    m_tabs = named(new CurrentTabSizedTabWidget(this), "tabWidget");
    m_tabs->addTab(buildPortTab(), tr("Port"));
    m_tabs->addTab(buildReceiveTab(), tr("Receive"));
    m_tabs->addTab(buildSendTab(), tr("Send"));
    m_tabs->addTab(buildLogTab(), tr("Log"));
    m_tabs->addTab(buildDisplayTab(), tr("Display"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);

    // connectEditors looks buttons up by object name, so it must run after the build functions.
    // load then fills the editors from the default-constructed records. onTabChanged sizes the
    // window for the first tab and leaves the timer stopped unless that tab is Receive or Log.
    connectEditors();
    load(m_connection, m_format);
    onTabChanged(m_tabs->currentIndex());
}

QWidget *SettingsPanel::buildPortTab()
{
    auto *page = named(new QWidget, "portSettings");
    // load passes the connection settings to this widget, and commit and editedPortName read them
    // back from it.
    m_connectionWidget = named(new ConnectionSettingsWidget(page), "connectionSettingsWidget");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_connectionWidget);
    layout->addStretch();
    return page;
}

QWidget *SettingsPanel::buildReceiveTab()
{
    auto *page = named(new QWidget, "receiveSettings");

    m_asciiRadio = named(new QRadioButton(tr("Text"), page), "asciiRadio");
    m_hexRadio = named(new QRadioButton(tr("Hex"), page), "hexRadio");
    // The group, owned by the page, makes the two radios exclusive; load always checks one of
    // them.
    auto *format = new QButtonGroup(page);
    format->addButton(m_asciiRadio);
    format->addButton(m_hexRadio);

    m_rxAutoFeedLine = named(new QCheckBox(tr("Auto feed ending"), page), "rxAutoFeedLine");
    m_autoFeedInterval = named(new QSpinBox(page), "autoFeedIntervalSpinBox");
    // The range is set before any value, because a QSpinBox's default range would clamp larger
    // values; here the interval may reach 3600000 ms.
    m_autoFeedInterval->setRange(0, 3600000);
    m_rxLineEnding = named(new QComboBox(page), "cbRxLineEndingMode");
    // Each item carries its code as item data; load selects by that code and commit reads it back
    // with currentData.
    for (const LineEndingChoice &choice : lineEndingChoices())
        m_rxLineEnding->addItem(choice.label, choice.code);

    m_displayTime = named(new QCheckBox(tr("Display Time"), page), "displayTimeBox");
    // This format, the Tx format and the log timestamp each have a preview label beside them.
    m_rxTimeFormat = named(new QLineEdit(page), "rxTimeFormatLE");
    m_rxTimePreview = named(new QLabel(QLatin1String(kTimePreviewSample), page), "rxTimeFormatLB");
    m_txTimeFormat = named(new QLineEdit(page), "txTimeFormatLE");
    m_txTimePreview = named(new QLabel(QLatin1String(kTimePreviewSample), page), "txTimeFormatLB");

    auto *grid = new QGridLayout;
    int r = 0;
    // Each row advances r. Labels sit in column 0 and editors in columns 1 and 2, while full-width
    // boxes span all three columns.
    grid->addLayout(row({m_asciiRadio, m_hexRadio}), r++, 0, 1, 3);
    grid->addWidget(m_rxAutoFeedLine, r++, 0, 1, 3);
    grid->addWidget(new QLabel(tr("   Minimal Interval:"), page), r, 0);
    grid->addLayout(row({m_autoFeedInterval, new QLabel(tr("ms"), page)}), r++, 1, 1, 2);
    grid->addWidget(new QLabel(tr("   Line Mode:"), page), r, 0);
    grid->addLayout(row({m_rxLineEnding}), r++, 1, 1, 2);
    grid->addWidget(m_displayTime, r++, 0, 1, 3);
    grid->addWidget(new QLabel(tr("Rx Time Format: "), page), r, 0);
    grid->addWidget(m_rxTimeFormat, r, 1);
    grid->addWidget(m_rxTimePreview, r++, 2);
    grid->addWidget(new QLabel(tr("Tx Time Format: "), page), r, 0);
    grid->addWidget(m_txTimeFormat, r, 1);
    grid->addWidget(m_txTimePreview, r++, 2);
    // Column 1 takes the spare width, and the empty row after the last one takes the spare height,
    // which keeps the rows at the top.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(r, 1);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    return page;
}

QWidget *SettingsPanel::buildSendTab()
{
    auto *page = named(new QWidget, "sendSettingsTab");

    m_asciiSendRadio = named(new QRadioButton(tr("Text"), page), "asciiSendRaido");
    m_hexSendRadio = named(new QRadioButton(tr("Hex"), page), "hexSendRadio");
    auto *format = new QButtonGroup(page);
    format->addButton(m_asciiSendRadio);
    format->addButton(m_hexSendRadio);

    m_autoSend = named(new QCheckBox(tr("Loop "), page), "autoSendBox");
    m_sendInterval = named(new QSpinBox(page), "sendIntervalSB");
    m_sendIntervalUnit = named(new QComboBox(page), "sendInterUnitCB");
    // Each unit's data is its length in milliseconds, which load and commit use as the multiplier.
    for (const auto &unit : sendIntervalUnits())
        m_sendIntervalUnit->addItem(unit.first, unit.second);
    // The wide range is set before the default value so that the value is not clamped; the unit
    // handler narrows the maximum once a unit is chosen.
    m_sendInterval->setRange(1, std::numeric_limits<int>::max());
    m_sendInterval->setValue(DefaultSendIntervalMs);

    m_txAutoFeedLine = named(new QCheckBox(tr("Auto feed ending"), page), "txAutoFeedLine");
    m_txLineEnding = named(new QComboBox(page), "cbTxLem");
    for (const LineEndingChoice &choice : lineEndingChoices())
        m_txLineEnding->addItem(choice.label, choice.code);

    m_displaySend = named(new QCheckBox(tr("Display Send"), page), "displaySendBox");
    m_commentSupport = named(new QCheckBox(tr("Comment Support"), page), "commentSupportCB");
    m_formatSend = named(new QCheckBox(tr("Format Send"), page), "formatSendCB");
    m_sendChecksum = named(new QComboBox(page), "sendChecksumBox");
    for (const ChecksumChoice &choice : checksumChoices())
        m_sendChecksum->addItem(choice.label, choice.code);
    const QString checksumTip = tr("Checksum appended automatically after each sent frame");
    m_sendChecksum->setToolTip(checksumTip);
    auto *checksumLabel = new QLabel(tr("Append Checksum"), page);
    checksumLabel->setToolTip(checksumTip);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(row({m_asciiSendRadio, m_hexSendRadio}));
    layout->addLayout(row({m_autoSend, m_sendInterval, m_sendIntervalUnit}));
    layout->addLayout(row({m_txAutoFeedLine, m_txLineEnding}));
    layout->addWidget(m_displaySend);
    layout->addWidget(m_commentSupport);
    layout->addWidget(m_formatSend);
    layout->addLayout(row({checksumLabel, m_sendChecksum}));
    layout->addStretch();
    return page;
}

QWidget *SettingsPanel::buildLogTab()
{
    auto *page = named(new QWidget, "logTab");

    // validate refuses logging with a name that is too short, so this box and the name field are
    // checked together.
    m_saveLog = named(new QCheckBox(tr("Save Log Message"), page), "saveCheckBox");
    m_logFileName = named(new QLineEdit(page), "logFileNameLE");
    // When the field is empty, the default path appears only as a placeholder; commit stores the
    // typed text, which may be empty.
    m_logFileName->setPlaceholderText(defaultLogFilePath());
    auto *browse = named(new QPushButton(QStringLiteral("..."), page), "filePathButton");
    // Keeps the browse button just wider than four dots plus 16 pixels.
    browse->setMaximumWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    m_logFileNamePreview = named(new QLabel(page), "logFileNameResultLB");
    // The expanded name can be selected and copied but not edited.
    m_logFileNamePreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_logFileNamePreview->setWordWrap(true);

    // The log writer always appends and starts with the panel's connection; these choices have
    // nothing behind them yet, so they are shown as they behave and cannot be changed.
    auto *options = named(new QGroupBox(tr("Options"), page), "logOptionsGroup");
    // These are parented to the group box, so disabling the box disables all four.
    auto *append = named(new QRadioButton(tr("Append to file"), options), "appendRadio");
    auto *overwrite = named(new QRadioButton(tr("Overwrite file"), options), "overwriteRadio");
    auto *prompt = named(new QCheckBox(tr("Prompt for filename"), options), "promptFileNameCB");
    auto *startOnConnect =
        named(new QCheckBox(tr("Start log upon connect"), options), "startLogOnConnectCB");
    append->setChecked(true);
    options->setEnabled(false);
    auto *optionsLayout = new QGridLayout(options);
    optionsLayout->addWidget(append, 0, 0);
    optionsLayout->addWidget(overwrite, 0, 1);
    optionsLayout->addWidget(prompt, 1, 0);
    optionsLayout->addWidget(startOnConnect, 1, 1);

    m_timestampEachLine =
        named(new QCheckBox(tr("Timestamp each line"), page), "timestampEachLineCB");
    m_timestampFormat = named(new QLineEdit(page), "timestampFmtLE");
    m_timestampPreview = named(new QLabel(page), "timestampLB");
    m_hourTimestamp =
        named(new QCheckBox(tr("Timestamp line each hour"), page), "needHourTimeStamp");
    m_rotateAtTime =
        named(new QCheckBox(tr("Start new log at rotate time"), page), "cbRotateAtTime");
    m_rotateTime = named(new QTimeEdit(page), "teRotateTime");
    // Rotate times are edited to the second, in 24-hour form.
    m_rotateTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_rotateAtSize =
        named(new QCheckBox(tr("Start new log at rotate size"), page), "cbRotateAtSize");
    m_rotateSize = megabyteSpinBox(page, "sbRotateSize");

    auto *help = named(new QLabel(tr("%S - session name; \n%Y - four-digit year; %y - two-digit "
                                     "year; %M - two-digit month; %D - two-digit day of the "
                                     "month;\n%h - two-digit hour; %m - two-digit minute; %s - "
                                     "two-digit seconds; %z - three-digit milliseconds "),
                                  page),
                       "logHelpLB");
    help->setWordWrap(true);
    // The pattern reference is shown disabled, in the greyed style.
    help->setEnabled(false);

    auto *grid = new QGridLayout;
    int r = 0;
    grid->addWidget(m_saveLog, r++, 0, 1, 3);
    grid->addWidget(new QLabel(tr("Log file name "), page), r, 0);
    grid->addWidget(m_logFileName, r, 1);
    grid->addWidget(browse, r++, 2);
    grid->addWidget(new QLabel(tr("Log file name result: "), page), r, 0);
    grid->addWidget(m_logFileNamePreview, r++, 1, 1, 2);
    grid->addWidget(options, r++, 0, 1, 3);
    grid->addWidget(m_timestampEachLine, r++, 0, 1, 3);
    grid->addWidget(new QLabel(tr("Timestamp"), page), r, 0);
    grid->addLayout(row({m_timestampFormat, m_timestampPreview}, false), r++, 1, 1, 2);
    grid->addWidget(m_hourTimestamp, r++, 0, 1, 3);
    grid->addWidget(m_rotateAtTime, r, 0);
    grid->addLayout(row({m_rotateTime, new QLabel(tr("(must use %D in log file name)"), page)}),
                    r++, 1, 1, 2);
    grid->addWidget(m_rotateAtSize, r, 0);
    grid->addLayout(row({m_rotateSize, new QLabel(tr("MB"), page)}), r++, 1, 1, 2);
    grid->addWidget(help, r++, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(r, 1);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    return page;
}

QWidget *SettingsPanel::buildDisplayTab()
{
    auto *page = named(new QWidget, "displayTab");

    m_fontEdit = named(new QLineEdit(page), "fontLE");
    // The font and colour fields are read-only; only their buttons change them, through showFont
    // and showColour.
    m_fontEdit->setReadOnly(true);
    auto *fontButton = named(new QPushButton(tr("Font..."), page), "fontPB");
    m_sendColourEdit = named(new QLineEdit(page), "sendTextColorLE");
    m_sendColourEdit->setReadOnly(true);
    auto *sendColourButton = named(new QPushButton(tr("Color..."), page), "sendTextColorPB");
    m_receiveColourEdit = named(new QLineEdit(page), "receiveTextColorLE");
    m_receiveColourEdit->setReadOnly(true);
    auto *receiveColourButton = named(new QPushButton(tr("Color..."), page), "receiveTextColorPB");
    m_formatDisplayColour =
        named(new QCheckBox(tr("Format Display Color"), page), "formatDisplayColor");
    m_displayBufferSize = megabyteSpinBox(page, "displayBufferSizeSb");

    auto *grid = new QGridLayout;
    int r = 0;
    grid->addWidget(new QLabel(tr("Font "), page), r, 0);
    grid->addWidget(m_fontEdit, r, 1);
    grid->addWidget(fontButton, r++, 2);
    grid->addWidget(new QLabel(tr("Send Text Color "), page), r, 0);
    grid->addWidget(m_sendColourEdit, r, 1);
    grid->addWidget(sendColourButton, r++, 2);
    grid->addWidget(new QLabel(tr("Receive Text Color "), page), r, 0);
    grid->addWidget(m_receiveColourEdit, r, 1);
    grid->addWidget(receiveColourButton, r++, 2);
    grid->addWidget(m_formatDisplayColour, r++, 0, 1, 3);
    grid->addWidget(new QLabel(tr(" Display Buffer Size "), page), r, 0);
    grid->addLayout(row({m_displayBufferSize, new QLabel(tr("MB"), page)}), r++, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(r, 1);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    return page;
}

void SettingsPanel::connectEditors()
{
    // A tab change resizes the window and switches the preview timer on or off.
    connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsPanel::onTabChanged);
    // Toggling either auto feed box enables or disables the editors that depend on it.
    connect(m_rxAutoFeedLine, &QCheckBox::stateChanged, this,
            &SettingsPanel::on_rxAutoFeedLine_checkStateChanged);
    connect(m_txAutoFeedLine, &QCheckBox::stateChanged, this,
            &SettingsPanel::on_txAutoFeedLine_checkStateChanged);
    // A unit change narrows the interval's maximum, so value times unit stays within an int.
    connect(m_sendIntervalUnit, &QComboBox::currentIndexChanged, this,
            &SettingsPanel::on_sendInterUnitCB_currentIndexChanged);
    // These buttons are found by the object names given in the build functions; renaming one there
    // makes findChild return null and leaves its click unconnected.
    connect(findChild<QPushButton *>(QStringLiteral("filePathButton")), &QPushButton::clicked, this,
            &SettingsPanel::on_filePathButton_clicked);
    connect(findChild<QPushButton *>(QStringLiteral("fontPB")), &QPushButton::clicked, this,
            &SettingsPanel::on_fontPB_clicked);
    connect(findChild<QPushButton *>(QStringLiteral("sendTextColorPB")), &QPushButton::clicked,
            this, &SettingsPanel::on_sendTextColorPB_clicked);
    connect(findChild<QPushButton *>(QStringLiteral("receiveTextColorPB")), &QPushButton::clicked,
            this, &SettingsPanel::on_receiveTextColorPB_clicked);
    // Typing in a pattern refreshes the previews at once instead of at the next timer tick.
    for (QLineEdit *pattern : {m_rxTimeFormat, m_txTimeFormat, m_timestampFormat, m_logFileName})
        connect(pattern, &QLineEdit::textChanged, this, &SettingsPanel::onRefreshDisplay);
    // %S in the log file name is the edited port, so the preview follows the Port tab.
    connect(m_connectionWidget, &ConnectionSettingsWidget::settingsEdited, this,
            &SettingsPanel::onRefreshDisplay);
}

QList<QPair<QString, int>> SettingsPanel::sendIntervalUnits()
{
    // Each unit pairs its label with its length in milliseconds.
    return {{QStringLiteral("ms"), 1},
            {QStringLiteral("s"), 1000},
            {QStringLiteral("m"), 60000},
            {QStringLiteral("h"), 3600000}};
}

QString SettingsPanel::fontDescription(const QFont &font)
{
    // Family, point size and weight, separated by commas; the point size reads -1 for a font sized
    // in pixels.
    return QStringLiteral("%1, %2, %3").arg(font.family()).arg(font.pointSize()).arg(font.weight());
}

SettingsPanel::Pickers SettingsPanel::platformPickers()
{
    Pickers pickers;
    // Returns an empty string on cancel, which the browse handler treats as no choice.
    pickers.logFile = [](QWidget *parent, const QString &startPath) {
        // A log is appended to, so choosing an existing file is no reason to warn.
        return QFileDialog::getSaveFileName(parent, tr("Select Log File"), startPath,
                                            QString::fromLatin1(kLogFileFilter), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    // A cancelled dialog gives nullopt, so the current font stays.
    pickers.font = [](QWidget *parent, const QFont &current) -> std::optional<QFont> {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, current, parent);
        if (!ok)
            return std::nullopt;
        return font;
    };
    // QColorDialog returns an invalid colour on cancel, which showColour ignores.
    pickers.colour = [](QWidget *parent, const QColor &current) {
        return QColorDialog::getColor(current, parent);
    };
    return pickers;
}

void SettingsPanel::setPickers(const Pickers &pickers)
{
    // A picker left empty makes its button do nothing, because each handler checks it first.
    m_pickers = pickers;
}

void SettingsPanel::load(const ConnectionSettings &connectionSettings,
                         const FormatSetting &formatSetting)
{
    // These copies are the panel's state. commit overwrites only the fields that have editors, so
    // any other field of the loaded records, such as ResolvedLogFilePath, passes through
    // unchanged.
    m_connection = connectionSettings;
    m_format = formatSetting;
    const FormatSetting &f = m_format;

    m_connectionWidget->setConnectionSettings(m_connection);

    (f.ReceiveMsgForamt == MsgText ? m_asciiRadio : m_hexRadio)->setChecked(true);
    m_rxAutoFeedLine->setChecked(f.RxAutoFeedLine);
    m_autoFeedInterval->setValue(f.AutoFeedInterval);
    selectByData(m_rxLineEnding, f.RxLineEndingMode);
    m_displayTime->setChecked(f.DisplayMsgTime);
    // An empty format is shown as the default, so committing without edits stores the default
    // rather than the empty text.
    m_rxTimeFormat->setText(f.RxTimeFormat.isEmpty() ? QLatin1String(kDefaultRxTimeFormat)
                                                     : f.RxTimeFormat);
    m_txTimeFormat->setText(f.TxTimeFormat.isEmpty() ? QLatin1String(kDefaultTxTimeFormat)
                                                     : f.TxTimeFormat);

    (f.SendMsgFormat == MsgText ? m_asciiSendRadio : m_hexSendRadio)->setChecked(true);
    m_autoSend->setChecked(f.AutoSend);
    // Worked cases: a period of 120000 ms with unit 60000 shows 2 minutes. A period of 1500 ms
    // with unit 1000 leaves 500 over, so it is shown as 1500 ms. A unit that findData does not
    // know (-1) also falls back to ms.
    const int sendInterval = effectiveSendInterval(f.SendInterval);
    int unitIndex = m_sendIntervalUnit->findData(f.SendTimeUnit);
    int unit = unitIndex >= 0 ? m_sendIntervalUnit->itemData(unitIndex).toInt() : 1;
    // The panel edits the period in milliseconds without touching the unit; a period that is no
    // whole number of units is shown in milliseconds rather than rounded down on the next OK.
    if (unitIndex < 0 || unit < 1 || sendInterval % unit != 0) {
        unitIndex = 0;
        unit = 1;
    }
    m_sendIntervalUnit->setCurrentIndex(unitIndex);
    // Called directly because setCurrentIndex emits no signal when the index is unchanged. The
    // maximum must match the unit before setValue, or the value would be clamped to the previous
    // unit's limit.
    on_sendInterUnitCB_currentIndexChanged(unitIndex);
    m_sendInterval->setValue(sendInterval / unit);
    m_txAutoFeedLine->setChecked(f.TxAutoFeedLine);
    selectByData(m_txLineEnding, f.TxLineEndingMode);
    m_displaySend->setChecked(f.DisplaySendMsg);
    m_commentSupport->setChecked(f.SupportComment);
    m_formatSend->setChecked(f.FormatSend);
    selectByData(m_sendChecksum, f.SendChecksum);

    m_saveLog->setChecked(f.LogSaveFlag);
    m_logFileName->setText(f.LogFilePath);
    m_timestampEachLine->setChecked(f.LogTimestampEnabled);
    m_timestampFormat->setText(f.LogFileTime);
    m_hourTimestamp->setChecked(f.NeedHourTimeStamp);
    m_rotateAtTime->setChecked(f.LogRotateAtTime);
    m_rotateTime->setTime(f.LogRotateTime);
    m_rotateAtSize->setChecked(f.LogRotateAtSize);
    // Sizes are held in bytes but edited in megabytes.
    m_rotateSize->setValue(bytesToMegabytes(f.LogRotateSize));

    // The font and colours go through the same helpers as the dialogs, which set m_font,
    // m_sendColour and m_receiveColour for commit. An invalid colour in the record leaves the
    // previous colour and text in place.
    showFont(f.LogFont);
    showColour(m_sendColourEdit, &m_sendColour, f.SendTextColor);
    showColour(m_receiveColourEdit, &m_receiveColour, f.ReceiveTextColor);
    m_formatDisplayColour->setChecked(f.FormatDisplayColor);
    m_displayBufferSize->setValue(bytesToMegabytes(f.DisplayBufferSize));

    // Runs after all the check boxes are set, and the previews are refreshed last, so enabled
    // states and previews match the loaded record.
    updateDependentEditors();
    onRefreshDisplay();
}

bool SettingsPanel::validate(QString *errorText) const
{
    // Blanks alone name no file either.
    if (m_saveLog->isChecked() && m_logFileName->text().trimmed().size() < kMinLogFileNameLength) {
        if (errorText)
            *errorText = tr("Please input correct log file name!");
        return false;
    }
    return true;
}

void SettingsPanel::commit()
{
    // The widget's edits are committed before its settings are read, the same order editedPortName
    // uses.
    m_connectionWidget->commitEdits();
    m_connection = m_connectionWidget->connectionSettings();

    FormatSetting &f = m_format;
    f.ReceiveMsgForamt = m_asciiRadio->isChecked() ? MsgText : MsgHex;
    f.RxAutoFeedLine = m_rxAutoFeedLine->isChecked();
    f.AutoFeedInterval = m_autoFeedInterval->value();
    f.RxLineEndingMode = m_rxLineEnding->currentData().toInt();
    f.DisplayMsgTime = m_displayTime->isChecked();
    f.RxTimeFormat = m_rxTimeFormat->text();
    f.TxTimeFormat = m_txTimeFormat->text();

    f.SendMsgFormat = m_asciiSendRadio->isChecked() ? MsgText : MsgHex;
    f.AutoSend = m_autoSend->isChecked();
    // A missing or zero unit counts as 1 ms, so the interval is never multiplied by zero.
    f.SendTimeUnit = qMax(1, m_sendIntervalUnit->currentData().toInt());
    // The spin box maximum keeps the product within an int.
    f.SendInterval = m_sendInterval->value() * f.SendTimeUnit;
    f.TxAutoFeedLine = m_txAutoFeedLine->isChecked();
    f.TxLineEndingMode = m_txLineEnding->currentData().toInt();
    f.DisplaySendMsg = m_displaySend->isChecked();
    f.SupportComment = m_commentSupport->isChecked();
    f.FormatSend = m_formatSend->isChecked();
    f.SendChecksum = m_sendChecksum->currentData().toInt();

    f.LogSaveFlag = m_saveLog->isChecked();
    f.LogFilePath = m_logFileName->text();
    f.LogTimestampEnabled = m_timestampEachLine->isChecked();
    f.LogFileTime = m_timestampFormat->text();
    f.NeedHourTimeStamp = m_hourTimestamp->isChecked();
    f.LogRotateAtTime = m_rotateAtTime->isChecked();
    f.LogRotateTime = m_rotateTime->time();
    f.LogRotateAtSize = m_rotateAtSize->isChecked();
    f.LogRotateSize = megabytesToBytes(m_rotateSize->value());

    // The font and colours come from the members the dialogs update, not from the read-only text
    // fields.
    f.LogFont = m_font;
    f.SendTextColor = m_sendColour;
    f.ReceiveTextColor = m_receiveColour;
    f.FormatDisplayColor = m_formatDisplayColour->isChecked();
    f.DisplayBufferSize = megabytesToBytes(m_displayBufferSize->value());
}

void SettingsPanel::updateDependentEditors()
{
    // The receive interval and line mode are usable only with receive auto feed on, and the send
    // line mode follows send auto feed; the send interval depends on neither box.
    m_autoFeedInterval->setEnabled(m_rxAutoFeedLine->isChecked());
    m_rxLineEnding->setEnabled(m_rxAutoFeedLine->isChecked());
    m_txLineEnding->setEnabled(m_txAutoFeedLine->isChecked());
}

void SettingsPanel::on_rxAutoFeedLine_checkStateChanged(int)
{
    updateDependentEditors();
}

void SettingsPanel::on_txAutoFeedLine_checkStateChanged(int)
{
    updateDependentEditors();
}

void SettingsPanel::on_sendInterUnitCB_currentIndexChanged(int index)
{
    // Missing data or zero counts as 1. Worked maxima: 2147483647 for ms, 2147483 for s, 35791 for
    // m and 596 for h. QSpinBox clamps a larger current value down to the new maximum.
    const int unit = qMax(1, m_sendIntervalUnit->itemData(index).toInt());
    m_sendInterval->setMaximum(std::numeric_limits<int>::max() / unit);
}

void SettingsPanel::on_filePathButton_clicked()
{
    if (!m_pickers.logFile)
        return;
    const QString current = m_logFileName->text();
    // The dialog opens at the typed name, or at the default log path when the field is empty.
    QString path = m_pickers.logFile(this, current.isEmpty() ? defaultLogFilePath() : current);
    if (path.isEmpty())
        return;
    // A name without a suffix gets ".log": "capture" becomes "capture.log", while "capture.txt" is
    // kept as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".log");
    m_logFileName->setText(path);
    // Choosing a file turns logging on; setText has already refreshed the preview through
    // textChanged.
    m_saveLog->setChecked(true);
}

void SettingsPanel::on_fontPB_clicked()
{
    if (!m_pickers.font)
        return;
    // Cancelling keeps the current font; the dialog opens at the font last shown.
    if (const std::optional<QFont> font = m_pickers.font(this, m_font))
        showFont(*font);
}

void SettingsPanel::on_sendTextColorPB_clicked()
{
    if (m_pickers.colour)
        showColour(m_sendColourEdit, &m_sendColour, m_pickers.colour(this, m_sendColour));
}

void SettingsPanel::on_receiveTextColorPB_clicked()
{
    if (m_pickers.colour)
        showColour(m_receiveColourEdit, &m_receiveColour, m_pickers.colour(this, m_receiveColour));
}

void SettingsPanel::showFont(const QFont &font)
{
    m_font = font;
    m_fontEdit->setText(fontDescription(font));
    m_fontEdit->setCursorPosition(0);
}

void SettingsPanel::showColour(QLineEdit *edit, QColor *target, const QColor &colour)
{
    // An invalid colour, such as a cancelled dialog returns, leaves both the member and the field
    // unchanged.
    if (!colour.isValid())
        return;
    *target = colour;
    // The colour is shown as #rrggbb, without alpha.
    edit->setText(colour.name(QColor::HexRgb));
}

QString SettingsPanel::editedPortName() const
{
    // The name the panel's log writer will use, which for a TCP server is its listening address.
    m_connectionWidget->commitEdits();
    return logPortName(m_connectionWidget->connectionSettings());
}

void SettingsPanel::onRefreshDisplay()
{
    // One timestamp feeds all four previews, so they agree with each other.
    const QDateTime now = QDateTime::currentDateTime();
    // The Rx and Tx formats are plain QDateTime formats, while the log timestamp and file name use
    // the %-patterns listed on the Log tab.
    m_rxTimePreview->setText(now.toString(m_rxTimeFormat->text()));
    m_txTimePreview->setText(now.toString(m_txTimeFormat->text()));
    m_timestampPreview->setText(expandTimePattern(now, m_timestampFormat->text()));
    // editedPortName reads the connection editors, so %S follows edits on the Port tab that have
    // not been committed yet.
    m_logFileNamePreview->setText(expandLogFileName(m_logFileName->text(), editedPortName(), now));
}

void SettingsPanel::onTabChanged(int index)
{
    // Only the current tab may claim space, so the page is as tall as what it shows.
    for (int i = 0; i < m_tabs->count(); ++i) {
        QWidget *tab = m_tabs->widget(i);
        // Ignored pages add nothing to the layout's size, so the tab widget's hint comes from the
        // current page alone.
        tab->setSizePolicy(i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                           i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    // The tab widget's hint follows its current tab; the layouts above it cache their items'
    // hints, so every level is told before the window is fitted.
    for (QWidget *w = m_tabs; w && !w->isWindow(); w = w->parentWidget())
        w->updateGeometry();
    // The panel's top-level window is the widget that gets resized.
    QWidget *holder = window();
    // Activating now also lowers the window's minimum height, which would otherwise still be the
    // previous tab's and stop the shrink.
    if (holder->layout())
        holder->layout()->activate();
    const QSize hint = holder->sizeHint();
    // The height follows the hint in both directions, so the window grows or shrinks to the new
    // tab; the width only grows.
    holder->resize(qMax(holder->width(), hint.width()), hint.height());

    // Only Receive and Log show time-based previews. The refresh runs at once so the new tab is up
    // to date, and a timer that is already running is left running.
    if (index == kReceiveTabIndex || index == kLogTabIndex) {
        onRefreshDisplay();
        if (!m_refreshTimer->isActive())
            m_refreshTimer->start();
    } else {
        // On any other tab the timer stops, so hidden previews are not updated.
        m_refreshTimer->stop();
    }
}
