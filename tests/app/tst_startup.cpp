/*
 * Tests for start-up rules: choosing the interface language, restoring and saving the main
 * window's geometry through QSettings, and the dialog that asks for the configuration folder. Each
 * settings test constructs a TemporarySettingsHome before opening QSettings, and then seeds or
 * reads the same keys Startup uses, such as LAST_WINDOW_POSITION, LAST_WINDOW_SIZE and
 * CONFIG_FILE_PATH. Geometry tests pass the available screen area explicitly, so the results do
 * not depend on the machine's screens.
 */
#include "app/setconfigfilepathdialog.h"
#include "app/startup.h"
#include "testsettings.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void languageRule_data();
    void languageRule();
    void geometryRestore_data();
    void geometryRestore();
    void defaultGeometryFitsTheScreen_data();
    void defaultGeometryFitsTheScreen();
    void geometrySavedAndReadBack();
    void configDialogFirstRunCreatesFolder();
    void configDialogCancelStoresNothing();
};

// Setting 0 follows the locale and picks Chinese only for the exact, case-sensitive "zh_CN"; 1
// forces Chinese, 2 forces English, and any other value gives English.
void TestStartup::languageRule_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("chinese");
    QTest::newRow("follow system, zh_CN") << 0 << "zh_CN" << true;
    QTest::newRow("follow system, zh_TW stays English") << 0 << "zh_TW" << false;
    QTest::newRow("follow system, en_US") << 0 << "en_US" << false;
    QTest::newRow("follow system, lower-case zh_cn is not zh_CN") << 0 << "zh_cn" << false;
    QTest::newRow("Chinese chosen on English system") << 1 << "en_US" << true;
    QTest::newRow("English chosen on Chinese system") << 2 << "zh_CN" << false;
    QTest::newRow("unknown value") << 7 << "zh_CN" << false;
}

void TestStartup::languageRule()
{
    QFETCH(int, setting);
    QFETCH(QString, locale);
    QFETCH(bool, chinese);
    QCOMPARE(Startup::wantsChinese(setting, locale), chinese);
}

// With nothing stored, the window gets 1000x800 at 200,200. A stored size is always applied, but a
// stored position is skipped when x is 0, y is negative or x lies beyond the 1920-pixel width.
void TestStartup::geometryRestore_data()
{
    QTest::addColumn<QVariant>("storedPos");
    QTest::addColumn<QVariant>("storedSize");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QSize>("size");
    QTest::newRow("first run: defaults") << QVariant() << QVariant() << true << QSize(1000, 800);
    QTest::newRow("x of 0 only resizes") << QVariant(QPoint(0, 300)) << QVariant(QSize(640, 480)) << false << QSize(640, 480);
    QTest::newRow("negative y only resizes") << QVariant(QPoint(50, -5)) << QVariant(QSize(640, 480)) << false << QSize(640, 480);
    QTest::newRow("beyond the width only resizes") << QVariant(QPoint(5000, 100)) << QVariant(QSize(640, 480)) << false << QSize(640, 480);
    QTest::newRow("inside is applied") << QVariant(QPoint(120, 90)) << QVariant(QSize(700, 500)) << true << QSize(700, 500);
}

void TestStartup::geometryRestore()
{
    QFETCH(QVariant, storedPos);
    QFETCH(QVariant, storedSize);
    QFETCH(bool, moved);
    QFETCH(QSize, size);
    TemporarySettingsHome home;
    QSettings settings(QStringLiteral("MORVENT"), QStringLiteral("Veltrix"));
    if (storedPos.isValid())
        settings.setValue(QStringLiteral("LAST_WINDOW_POSITION"), storedPos);
    if (storedSize.isValid())
        settings.setValue(QStringLiteral("LAST_WINDOW_SIZE"), storedSize);

    QWidget window;
    // The window starts at 33,44, so a skipped position stays there and cannot match the stored
    // point by chance.
    window.move(33, 44);
    Startup::restoreWindowGeometry(&window, settings, QRect(0, 0, 1920, 1080));
    QCOMPARE(window.size(), size);
    // With no stored position the default top-left of 200,200 is expected.
    const QPoint expected = storedPos.isValid() ? storedPos.toPoint() : QPoint(200, 200);
    QCOMPARE(window.geometry().topLeft() == expected, moved);
}

// The default geometry shrinks to fit a small available area, while stored geometry is applied
// unchanged even when it does not fit.
void TestStartup::defaultGeometryFitsTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QRect>("expected"); // null: fits the area, centred
    QTest::newRow("large screen: the default")
        << QRect(0, 0, 1920, 1040) << false << QRect(200, 200, 1000, 800);
    QTest::newRow("1366 x 768 with a task bar") << QRect(0, 0, 1366, 728) << false << QRect();
    QTest::newRow("1400 x 900") << QRect(0, 0, 1400, 870) << false << QRect();
    QTest::newRow("second screen right of the first")
        << QRect(1920, 0, 1280, 720) << false << QRect();
    QTest::newRow("stored geometry is kept as stored")
        << QRect(0, 0, 1366, 728) << true << QRect(200, 200, 1000, 800);
}

void TestStartup::defaultGeometryFitsTheScreen()
{
    QFETCH(QRect, available);
    QFETCH(bool, stored);
    QFETCH(QRect, expected);
    TemporarySettingsHome home;
    QSettings settings(QStringLiteral("MORVENT"), QStringLiteral("Veltrix"));
    if (stored) {
        settings.setValue(QStringLiteral("LAST_WINDOW_POSITION"), QPoint(200, 200));
        settings.setValue(QStringLiteral("LAST_WINDOW_SIZE"), QSize(1000, 800));
    }
    QWidget window;
    Startup::restoreWindowGeometry(&window, settings, available);
    const QRect geometry = window.geometry();
    if (!expected.isNull()) {
        QCOMPARE(geometry, expected);
        return;
    }
    // Once Startup::frameAllowance is added around it, the window must still lie inside the area.
    // It is never larger than the 1000x800 default and must be centred within 16 pixels, including
    // on a second screen offset to x 1920.
    QVERIFY2(available.contains(geometry.marginsAdded(Startup::frameAllowance)),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(geometry.x())
                            .arg(geometry.y())
                            .arg(geometry.width())
                            .arg(geometry.height())));
    QVERIFY(geometry.width() <= 1000 && geometry.height() <= 800);
    const QPoint offCentre = geometry.center() - available.center();
    QVERIFY(qAbs(offCentre.x()) <= 16 && qAbs(offCentre.y()) <= 16);
}

// The size written by saveWindowGeometry must be read back unchanged by storedWindowSize.
void TestStartup::geometrySavedAndReadBack()
{
    TemporarySettingsHome home;
    QSettings settings(QStringLiteral("MORVENT"), QStringLiteral("Veltrix"));
    QWidget window;
    window.resize(812, 611);
    Startup::saveWindowGeometry(&window, settings);
    QCOMPARE(Startup::storedWindowSize(settings), QSize(812, 611));
}

// The line edit starts with a path ending in "/Config". Accepting a nested path whose parent
// folders do not exist yet must create every level and store that path under CONFIG_FILE_PATH.
void TestStartup::configDialogFirstRunCreatesFolder()
{
    TemporarySettingsHome home;
    QTemporaryDir dataDir;
    SetConfigFilePathDialog dialog;
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("config_file_path_le"));
    QVERIFY(edit);
    QVERIFY(edit->text().endsWith(QStringLiteral("/Config")));

    const QString target = dataDir.filePath(QStringLiteral("a/b/Config"));
    edit->setText(target);
    auto *box = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(box);
    box->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(QDir(target).exists());
    QSettings settings(QStringLiteral("MORVENT"), QStringLiteral("Veltrix"));
    QCOMPARE(settings.value(QStringLiteral("CONFIG_FILE_PATH")).toString(), target);
}

// Cancel must reject the dialog and leave CONFIG_FILE_PATH absent rather than stored as empty.
void TestStartup::configDialogCancelStoresNothing()
{
    TemporarySettingsHome home;
    SetConfigFilePathDialog dialog;
    auto *box = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    box->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QSettings settings(QStringLiteral("MORVENT"), QStringLiteral("Veltrix"));
    QVERIFY(!settings.contains(QStringLiteral("CONFIG_FILE_PATH")));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
