/*
 * Tests the Chinese translation with Qt Test. initTestCase loads the translation named by
 * Startup::chineseTranslation and installs it in the application, so every window built afterwards
 * takes its texts from it; cleanupTestCase removes it before dropping the temporary settings home.
 * The data-driven tests check single widget properties, how the language setting and system locale
 * decide loading, and, row by row from the .ts source under VTX_TEST_SOURCE_DIR, that each
 * translation keeps its markup. One test puts a RecordingTranslator in front, shows every window
 * that allWindows names, and looks up each recorded shipped text in the loaded translation, so
 * allWindows may only name kinds that createWindow builds.
 */
#include "app/mainwindow.h"
#include "app/multiportsettingdlg.h"
#include "app/newconnection.h"
#include "app/setconfigfilepathdialog.h"
#include "app/startup.h"
#include "cloud/accountdialog.h"
#include "cloud/syncsettingsdialog.h"
#include "panel/connectionsettingswidget.h"
#include "panel/serialportwidget.h"
#include "settings/settingspanel.h"
#include "testsettings.h"
#include "tools/asciicode.h"
#include "tools/toolbox.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

// Base name without the .qm suffix: QTranslator::load also tries the name with .qm appended, which
// is why resourceIsLinkedIn checks kResource plus ".qm".
const QString kResource = QString::fromLatin1(Startup::chineseTranslation);

// Sits in front of the real translator and notes every text the program asks for.
class RecordingTranslator : public QTranslator
{
public:
    // Claims to hold messages although it holds none, so a check of isEmpty does not treat it as
    // unused.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        // The plural count does not change which text is asked for, so it is not part of a
        // request.
        Q_UNUSED(n);
        // The set keeps one entry per context, source and disambiguation, however often a window
        // asks for the same text.
        requests.insert({QString::fromUtf8(context), QString::fromUtf8(sourceText),
                         QString::fromUtf8(disambiguation)});
        // A null result means no translation here, so the lookup goes on to the translators
        // installed before this one and the windows still get their real texts.
        return QString();
    }

    struct Request
    {
        QString context;
        QString source;
        QString disambiguation;
        bool operator==(const Request &o) const
        {
            return context == o.context && source == o.source && disambiguation == o.disambiguation;
        }
    };
    // Mutable because translate is const.
    mutable QSet<Request> requests;
};

// Needed by QSet<Request>; it sits in the same namespace as Request so argument-dependent lookup
// finds it.
size_t qHash(const RecordingTranslator::Request &r, size_t seed = 0)
{
    return qHashMulti(seed, r.context, r.source, r.disambiguation);
}

// The application's own contexts, and those of Qt's texts the translation ships.
bool isShippedContext(const QString &context)
{
    // Qt contexts whose texts the shipped translation covers; other Qt classes are ignored.
    static const QSet<QString> qtContexts = {
        QStringLiteral("QPlatformTheme"), QStringLiteral("QLineEdit"),
        QStringLiteral("QWidgetTextControl"), QStringLiteral("QAbstractSpinBox")};
    // A context counts as Qt's own when it starts with Q and an upper-case letter.
    static const QRegularExpression qtClass(QStringLiteral("^Q[A-Z]"));
    // For example, "MainWindow" does not match the pattern and is shipped, "QLineEdit" matches but
    // is listed and is shipped, and "QFileDialog" matches, is not listed and is skipped.
    return qtContexts.contains(context) || !qtClass.match(context).hasMatch();
}

// Builds the named window with no parent, so the caller's unique_ptr owns it; an unknown kind
// yields nullptr.
std::unique_ptr<QWidget> createWindow(const QString &kind)
{
    if (kind == QLatin1String("MainWindow"))
        return std::make_unique<MainWindow>();
    if (kind == QLatin1String("SerialPortWidget"))
        return std::make_unique<SerialPortWidget>(0);
    if (kind == QLatin1String("ConnectionSettingsWidget"))
        return std::make_unique<ConnectionSettingsWidget>();
    if (kind == QLatin1String("SettingsPanel"))
        return std::make_unique<SettingsPanel>();
    if (kind == QLatin1String("MultiPortSettingDlg"))
        return std::make_unique<MultiPortSettingDlg>(nullptr, 2);
    if (kind == QLatin1String("NewConnection"))
        return std::make_unique<NewConnection>();
    if (kind == QLatin1String("SetConfigFilePathDialog"))
        return std::make_unique<SetConfigFilePathDialog>();
    if (kind == QLatin1String("ToolBox"))
        return std::make_unique<ToolBox>();
    if (kind == QLatin1String("AsciiCode"))
        return std::make_unique<AsciiCode>();
    if (kind == QLatin1String("AccountDialog"))
        return std::make_unique<AccountDialog>();
    if (kind == QLatin1String("SyncSettingsDialog"))
        return std::make_unique<SyncSettingsDialog>();
    return nullptr;
}

const QStringList &allWindows()
{
    // Every kind here must be one that createWindow knows, because
    // everyTextTheWindowsShowIsTranslated calls show on the result without a null check.
    static const QStringList kinds = {QStringLiteral("MainWindow"),
                                      QStringLiteral("SerialPortWidget"),
                                      QStringLiteral("ConnectionSettingsWidget"),
                                      QStringLiteral("SettingsPanel"),
                                      QStringLiteral("MultiPortSettingDlg"),
                                      QStringLiteral("NewConnection"),
                                      QStringLiteral("SetConfigFilePathDialog"),
                                      QStringLiteral("ToolBox"),
                                      QStringLiteral("AsciiCode"),
                                      QStringLiteral("AccountDialog"),
                                      QStringLiteral("SyncSettingsDialog")};
    return kinds;
}

struct TsMessage
{
    QString context;
    QString source;
    QString translation;
    // The type attribute of the translation element, empty when the element has none.
    QString type;
};

// Streams the .ts XML and returns one entry per translation element. The context carries over from
// the last name element read, and an entry is appended only when its translation is reached, so a
// message without one is dropped. On an open failure error is set and the list is empty; on a
// parse error the entries read so far are returned with error set. error must not be null.
QList<TsMessage> readTsFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QList<TsMessage> messages;
    QXmlStreamReader xml(&file);
    QString context;
    TsMessage current;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Starts each message afresh so nothing from the previous message leaks into it.
            current = TsMessage{context, {}, {}, {}};
        } else if (name == QLatin1String("source")) {
            current.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            current.type = xml.attributes().value(QLatin1String("type")).toString();
            // IncludeChildElements gives the concatenated text of any child elements instead of
            // raising a parse error.
            current.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            messages.append(current);
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

QStringList matches(const QRegularExpression &re, const QString &text)
{
    QStringList found;
    // Collects every non-overlapping whole match, in order of occurrence.
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    return found;
}

} // namespace

class TestTranslation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void resourceIsLinkedIn();
    void languageSettingDecidesLoading_data();
    void languageSettingDecidesLoading();
    void windowTextsAreChinese_data();
    void windowTextsAreChinese();
    void everyTextTheWindowsShowIsTranslated();
    void translationKeepsMarkup_data();
    void translationKeepsMarkup();

private:
    // Lives for the whole test case; reset only after the translator is removed.
    std::unique_ptr<TemporarySettingsHome> m_home;
    // Installed in the application for the whole test case, so every window built by a test is
    // translated through it.
    QTranslator m_translator;
};

void TestTranslation::initTestCase()
{
    m_home = std::make_unique<TemporarySettingsHome>();
    // QVERIFY2 inside initTestCase aborts the whole run if the file cannot be loaded.
    QVERIFY2(m_translator.load(kResource), "the Chinese translation does not load");
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
}

void TestTranslation::cleanupTestCase()
{
    QCoreApplication::removeTranslator(&m_translator);
    m_home.reset();
}

void TestTranslation::resourceIsLinkedIn()
{
    QVERIFY(QFile::exists(kResource + QLatin1String(".qm")));
    // The language is the one recorded in the .qm file itself.
    QCOMPARE(m_translator.language(), QStringLiteral("zh_CN"));
}

void TestTranslation::languageSettingDecidesLoading_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("loaded");
    // As the row names show, setting 2 means English, 1 means Chinese and 0 follows the system
    // locale; only zh_CN counts as Chinese when following it.
    QTest::newRow("English chosen on a Chinese system loads nothing") << 2 << "zh_CN" << false;
    QTest::newRow("Chinese chosen on an English system") << 1 << "en_US" << true;
    QTest::newRow("following a zh_CN system") << 0 << "zh_CN" << true;
    QTest::newRow("following a zh_TW system loads nothing") << 0 << "zh_TW" << false;
}

void TestTranslation::languageSettingDecidesLoading()
{
    QFETCH(int, setting);
    QFETCH(QString, locale);
    QFETCH(bool, loaded);
    QTranslator translator;
    Startup::loadTranslation(translator, setting, locale);
    // The translator is non-empty exactly when the translation was expected to load.
    QCOMPARE(!translator.isEmpty(), loaded);
    const QString file = translator.translate("MainWindow", "&File");
    // A translator that loaded nothing returns an empty string, so the comparison is with
    // QString().
    QCOMPARE(file, loaded ? QStringLiteral("文件(&F)") : QString());
}

void TestTranslation::windowTextsAreChinese_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("objectName"); // empty: the window itself
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::newRow("main window menu")
        << "MainWindow" << "menuFile" << QByteArray("title") << "文件(&F)";
    QTest::newRow("main window action")
        << "MainWindow" << "acAutoReconnect" << QByteArray("text") << "自动重连";
    QTest::newRow("main window tool tip")
        << "MainWindow" << "acFileRecordDataLog" << QByteArray("toolTip") << "将所有端口的收发数据记录为日志文件";
    QTest::newRow("port panel send group")
        << "SerialPortWidget" << "sendGroup" << QByteArray("title") << "发送";
    QTest::newRow("port panel receive group")
        << "SerialPortWidget" << "receiveGroup" << QByteArray("title") << "接收";
    QTest::newRow("port panel find bar")
        << "SerialPortWidget" << "receiveFindEdit" << QByteArray("placeholderText") << "关键字";
    QTest::newRow("connection widget baud rate")
        << "ConnectionSettingsWidget" << "baudRateLb" << QByteArray("text") << "波特率";
    QTest::newRow("connection widget stop bits")
        << "ConnectionSettingsWidget" << "stopBitsLb" << QByteArray("text") << "停止位";
    QTest::newRow("options page log switch")
        << "SettingsPanel" << "saveCheckBox" << QByteArray("text") << "保存日志";
    QTest::newRow("multi-port dialog title")
        << "MultiPortSettingDlg" << "" << QByteArray("windowTitle") << "选项";
    QTest::newRow("multi-port dialog OK button")
        << "MultiPortSettingDlg" << "pbOK" << QByteArray("text") << "确定";
    QTest::newRow("new connection title")
        << "NewConnection" << "" << QByteArray("windowTitle") << "新建连接";
    QTest::newRow("configuration folder prompt")
        << "SetConfigFilePathDialog" << "label_2" << QByteArray("text") << "请在下方指定文件夹。";
    QTest::newRow("toolbox title")
        << "ToolBox" << "" << QByteArray("windowTitle") << "工具箱";
    QTest::newRow("toolbox CRC button")
        << "ToolBox" << "calculateCRC" << QByteArray("text") << "计算";
    QTest::newRow("toolbox CRC model label")
        << "ToolBox" << "nameLb" << QByteArray("text") << "名称";
    QTest::newRow("toolbox CRC width label")
        << "ToolBox" << "widthLb" << QByteArray("text") << "宽度";
    QTest::newRow("toolbox CRC polynomial label")
        << "ToolBox" << "polyLb" << QByteArray("text") << "多项式 (HEX)";
    QTest::newRow("toolbox CRC init label")
        << "ToolBox" << "initLb" << QByteArray("text") << "初始值 (HEX)";
    QTest::newRow("ASCII chart title")
        << "AsciiCode" << "" << QByteArray("windowTitle") << "ASCII 码表";
    QTest::newRow("Cloud menu")
        << "MainWindow" << "menuCloud" << QByteArray("title") << "云(&O)";
    QTest::newRow("account dialog keep signed in")
        << "AccountDialog" << "keepSignedIn" << QByteArray("text") << "保持登录";
    // The suffix keeps its leading space so the number and the unit stay apart.
    QTest::newRow("sync settings interval unit")
        << "SyncSettingsDialog" << "autoSyncIntervalBox" << QByteArray("suffix") << " 分钟";
    // clang-format on
}

void TestTranslation::windowTextsAreChinese()
{
    QFETCH(QString, window);
    QFETCH(QString, objectName);
    QFETCH(QByteArray, property);
    QFETCH(QString, expected);

    const std::unique_ptr<QWidget> widget = createWindow(window);
    QVERIFY(widget);
    QObject *target = widget.get();
    if (!objectName.isEmpty()) {
        // findChild searches recursively, so the object may sit anywhere below the window.
        target = widget->findChild<QObject *>(objectName);
        QVERIFY2(target, qPrintable(QStringLiteral("no child named ") + objectName));
    }
    // An unknown property gives an invalid QVariant, which fails here with the property name
    // instead of comparing an empty string.
    const QVariant value = target->property(property.constData());
    QVERIFY2(value.isValid(), property.constData());
    QCOMPARE(value.toString(), expected);
}

void TestTranslation::everyTextTheWindowsShowIsTranslated()
{
    RecordingTranslator recorder;
    // Installed after m_translator, so it is asked first and sees each request before the Chinese
    // translation answers.
    QCoreApplication::installTranslator(&recorder);
    for (const QString &kind : allWindows()) {
        const std::unique_ptr<QWidget> widget = createWindow(kind);
        // Showing and processing events also catches texts set when a window is shown or in queued
        // calls, not just those set in constructors.
        widget->show();
        QCoreApplication::processEvents();
    }
    // Removed before the lookups below so the rest of the run no longer passes through it.
    QCoreApplication::removeTranslator(&recorder);

    QStringList missing;
    for (const auto &request : std::as_const(recorder.requests)) {
        // Qt contexts the translation does not ship, and empty sources, are not expected to have
        // Chinese text.
        if (!isShippedContext(request.context) || request.source.isEmpty())
            continue;
        // The temporary byte arrays live until the end of this full expression, so the three
        // pointers stay valid during the call.
        const QString translated = m_translator.translate(
            request.context.toUtf8().constData(), request.source.toUtf8().constData(),
            request.disambiguation.isEmpty() ? nullptr
                                             : request.disambiguation.toUtf8().constData());
        // An empty result means the loaded translation has no text for this request; the entry
        // reads "context|source".
        if (translated.isEmpty())
            missing << request.context + QLatin1Char('|') + request.source;
    }
    // Sorted because the set's order is arbitrary, so the failure message stays the same from run
    // to run.
    missing.sort();
    // Without this, a recorder that was never consulted would let the missing check pass with
    // nothing checked.
    QVERIFY2(!recorder.requests.isEmpty(), "the windows asked for no text at all");
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no Chinese text for:\n  ") +
                                           missing.join(QLatin1String("\n  "))));
}

void TestTranslation::translationKeepsMarkup_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("type");

    // If the variable is unset the path starts at "/resources", the read fails and the error is
    // reported with the path.
    const QString path = qEnvironmentVariable("VTX_TEST_SOURCE_DIR") +
                         QLatin1String("/resources/translations/zh_CN.ts");
    QString error;
    const QList<TsMessage> messages = readTsFile(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(path + QLatin1String(": ") + error));
    QVERIFY2(!messages.isEmpty(), qPrintable(path));
    for (const TsMessage &m : messages) {
        QString row = m.context + QLatin1String(": ") + m.source;
        // Line breaks are escaped so each row name stays on one line in the test output.
        row.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        QTest::newRow(row.toUtf8().constData()) << m.source << m.translation << m.type;
    }
}

// Placeholders, rich-text tags, accelerators, line breaks and technical names must survive the
// translation, or the Chinese interface shows "%1", loses its colours or its shortcuts.
void TestTranslation::translationKeepsMarkup()
{
    QFETCH(QString, source);
    QFETCH(QString, translation);
    QFETCH(QString, type);

    // Only an empty type passes; a value such as "unfinished" or "vanished" fails with the value
    // in the message.
    QVERIFY2(type.isEmpty(), qPrintable(QStringLiteral("translation marked ") + type));
    QVERIFY(!translation.isEmpty());

    // Matches %1, %L1, %n and the like; both lists are sorted because the translation may reorder
    // them, e.g. "%1 of %2" and "%2 中的 %1" both give %1, %2.
    static const QRegularExpression placeholder(QStringLiteral("%L?\\d+|%[A-Za-z]"));
    QStringList sourcePlaceholders = matches(placeholder, source);
    QStringList translatedPlaceholders = matches(placeholder, translation);
    sourcePlaceholders.sort();
    translatedPlaceholders.sort();
    QCOMPARE(translatedPlaceholders, sourcePlaceholders);

    static const QRegularExpression tag(QStringLiteral("</?[A-Za-z][^>]*>"));
    // Tags, with their attributes, must appear in the same order, since the translation may not
    // reorder the markup.
    QCOMPARE(matches(tag, translation), matches(tag, source));

    static const QRegularExpression accelerator(QStringLiteral("&([A-Za-z0-9])"));
    const QRegularExpressionMatch key = accelerator.match(source);
    // Only the first accelerator of the source is checked, e.g. "&File" needs "&F" in "文件(&F)",
    // matched case-insensitively.
    if (key.hasMatch() &&
        !source.contains(QLatin1String(" & "))) { // "CR & LF" is text, not a shortcut
        QVERIFY2(translation.contains(QLatin1Char('&') + key.captured(1), Qt::CaseInsensitive),
                 "accelerator lost");
    }

    // Each source line break needs one in the translation, so multi-line labels keep their shape.
    QCOMPARE(translation.count(QLatin1Char('\n')), source.count(QLatin1Char('\n')));

    static const QStringList technical = {
        QStringLiteral("TCP"),      QStringLiteral("UDP"),      QStringLiteral("IPv4"),
        QStringLiteral("IPv6"),     QStringLiteral("CRC-8"),    QStringLiteral("CRC-16/MODBUS"),
        QStringLiteral("CRC-32"),   QStringLiteral("ASCII"),    QStringLiteral("RTS/CTS"),
        QStringLiteral("XON/XOFF"), QStringLiteral("BCC"),      QStringLiteral("SUM"),
        QStringLiteral("CID"),      QStringLiteral("Veltrix"),  QStringLiteral("*.vtx"),
        QStringLiteral("COM2"),     QStringLiteral("Shift+F3"), QStringLiteral("F3"),
        QStringLiteral("Esc")};
    // A plain substring test, so a source with "Shift+F3" needs both "Shift+F3" and "F3" in the
    // translation.
    for (const QString &name : technical) {
        if (source.contains(name))
            QVERIFY2(translation.contains(name), qPrintable(name + QLatin1String(" lost")));
    }
}

QTEST_MAIN(TestTranslation)
#include "tst_translation.moc"
