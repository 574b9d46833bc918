/*
 * Unit tests for the recent-files list and the DocumentNames helpers it relies on. Before each
 * test, init() builds nine QActions under a fresh owner QObject. Each test then creates a
 * RecentFilesModel over those actions, drives it through addFile, setFiles or refresh, and checks
 * both the stored path list and each action's text, data and visibility. The model keeps more
 * paths than it has actions, so files() and the visible menu entries can differ. The data-driven
 * slots check the rules for stripped names, window titles and the default suffix.
 */
#include "app/documentnames.h"
#include "app/recentfilesmodel.h"

#include <QAction>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Fixture for RecentFilesModel; the model under test is built inside each test slot, while the
// actions and their owner are rebuilt per test by init() and cleanup().
class TestRecentFilesModel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void strippedName_data();
    void strippedName();
    void windowTitle_data();
    void windowTitle();
    void defaultSuffix_data();
    void defaultSuffix();

    void actionsStartHidden();
    void entriesAreNumberedAndStripped();
    void addingAKnownFileMovesItToTheFront();
    void addingAnEmptyPathIsIgnored();
    void tenFilesShowNineKeepTen();
    void pruneDropsMissingFiles();
    void triggeringAnEntryRequestsItsFile();

private:
    QString makeFile(const QString &name);

    // Shared by every test in the run; makeFile() places real files here for the prune test.
    QTemporaryDir m_dir;
    // Non-owning list; the actions are freed through m_owner in cleanup().
    QList<QAction *> m_actions;
    QObject *m_owner = nullptr;
};

void TestRecentFilesModel::init()
{
    // Parents every action, so the single delete in cleanup() frees all nine and no action
    // outlives its test.
    m_owner = new QObject;
    m_actions.clear();
    // Nine actions to match the visible count of 9 that every model in these tests is given.
    for (int i = 0; i < 9; ++i)
        m_actions << new QAction(m_owner);
}

void TestRecentFilesModel::cleanup()
{
    delete m_owner;
    m_owner = nullptr;
}

// Creates an empty file by opening it for writing and returns its full path; if creation fails,
// qFatal stops the whole test run rather than only this test.
QString TestRecentFilesModel::makeFile(const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    return path;
}

// Only the file-name part is stripped of an exact, case-sensitive leading "Session_", e.g.
// "/x/Session_lab1.vtx" becomes "lab1.vtx", while "my_Session_a.vtx" and a "Session_x" folder
// leave the name unchanged.
void TestRecentFilesModel::strippedName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("folder is dropped") << "/home/u/lab/bench.vtx"
                                       << "bench.vtx";
    QTest::newRow("Session_ prefix is dropped") << "/x/Session_lab1.vtx"
                                                << "lab1.vtx";
    QTest::newRow("prefix is case-sensitive") << "/x/session_lab1.vtx"
                                              << "session_lab1.vtx";
    QTest::newRow("prefix only at the start") << "/x/my_Session_a.vtx"
                                              << "my_Session_a.vtx";
    QTest::newRow("Session_ in a folder name stays") << "/Session_x/a.vtx"
                                                     << "a.vtx";
}

void TestRecentFilesModel::strippedName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(DocumentNames::strippedName(path), name);
}

// Without a document the title is the application name followed by Qt's "[*]" modified
// placeholder; with one, the stripped file name and placeholder come first, then " - " and the
// application name.
void TestRecentFilesModel::windowTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("no document") << QString() << "Veltrix[*]";
    QTest::newRow("document") << "/x/Session_lab1.vtx"
                              << "lab1.vtx[*] - Veltrix";
}

void TestRecentFilesModel::windowTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(DocumentNames::windowTitle(path, QStringLiteral("Veltrix")), title);
}

// ".vtx" is appended only when the file-name part has no dot at all; a dot in a folder, as in
// "/d.x/name", does not count.
void TestRecentFilesModel::defaultSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");
    QTest::newRow("no suffix gets .vtx") << "/d/Session_lab1"
                                         << "/d/Session_lab1.vtx";
    QTest::newRow("any suffix is kept") << "/d/a.b"
                                        << "/d/a.b";
    QTest::newRow(".vtx is kept") << "/d/a.vtx"
                                  << "/d/a.vtx";
    QTest::newRow("dot in folder only") << "/d.x/name"
                                        << "/d.x/name.vtx";
}

void TestRecentFilesModel::defaultSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, result);
    QCOMPARE(DocumentNames::withDefaultSuffix(name), result);
}

// The actions are made visible first, so the check proves the constructor hides them rather than
// relying on their initial state.
void TestRecentFilesModel::actionsStartHidden()
{
    for (QAction *action : std::as_const(m_actions))
        action->setVisible(true);
    RecentFilesModel model(m_owner, 9, m_actions);
    for (QAction *action : std::as_const(m_actions))
        QVERIFY(!action->isVisible());
}

// The newest file takes the first action: its text is an "&n" mnemonic plus the stripped name, its
// data the full path, and actions beyond the list's length stay hidden.
void TestRecentFilesModel::entriesAreNumberedAndStripped()
{
    RecentFilesModel model(m_owner, 9, m_actions);
    model.addFile(QStringLiteral("/d/other.vtx"));
    model.addFile(QStringLiteral("/d/Session_lab1.vtx"));
    QCOMPARE(m_actions[0]->text(), QStringLiteral("&1 lab1.vtx"));
    QCOMPARE(m_actions[0]->data().toString(), QStringLiteral("/d/Session_lab1.vtx"));
    QCOMPARE(m_actions[1]->text(), QStringLiteral("&2 other.vtx"));
    QVERIFY(m_actions[1]->isVisible());
    QVERIFY(!m_actions[2]->isVisible());
}

// Re-adding a known path moves it to the front instead of adding a duplicate, so three entries
// stay three.
void TestRecentFilesModel::addingAKnownFileMovesItToTheFront()
{
    RecentFilesModel model(m_owner, 9, m_actions);
    model.setFiles({QStringLiteral("/a.vtx"), QStringLiteral("/b.vtx"), QStringLiteral("/c.vtx")});
    model.addFile(QStringLiteral("/c.vtx"));
    QCOMPARE(model.files(), QStringList({QStringLiteral("/c.vtx"), QStringLiteral("/a.vtx"),
                                         QStringLiteral("/b.vtx")}));
    // Paths differing in case are different files.
    model.addFile(QStringLiteral("/A.vtx"));
    QCOMPARE(model.files().size(), 4);
}

void TestRecentFilesModel::addingAnEmptyPathIsIgnored()
{
    RecentFilesModel model(m_owner, 9, m_actions);
    model.addFile(QString());
    QVERIFY(model.isEmpty());
    QVERIFY(!m_actions[0]->isVisible());
}

// After adding f0 to f9 all ten paths are kept with f9 first, but only nine actions exist, so they
// show f9 down to f1 and f0 is stored without being shown.
void TestRecentFilesModel::tenFilesShowNineKeepTen()
{
    RecentFilesModel model(m_owner, 9, m_actions);
    for (int i = 0; i < 10; ++i)
        model.addFile(QStringLiteral("/d/f%1.vtx").arg(i));
    QCOMPARE(model.files().size(), 10);
    QCOMPARE(m_actions[0]->text(), QStringLiteral("&1 f9.vtx"));
    QCOMPARE(m_actions[8]->text(), QStringLiteral("&9 f1.vtx"));
    for (QAction *action : std::as_const(m_actions))
        QVERIFY(action->isVisible());
}

// refresh(false) keeps entries whose file is missing; refresh(true) drops them and rebuilds the
// actions, leaving only the surviving path in the first action and hiding the second.
void TestRecentFilesModel::pruneDropsMissingFiles()
{
    const QString kept = makeFile(QStringLiteral("kept.vtx"));
    const QString gone = makeFile(QStringLiteral("gone.vtx"));
    RecentFilesModel model(m_owner, 9, m_actions);
    model.setFiles({gone, kept});
    // The file is deleted after setFiles so that only refresh(true) can notice it is gone.
    QFile::remove(gone);

    model.refresh(false);
    QCOMPARE(model.files().size(), 2);
    model.refresh(true);
    QCOMPARE(model.files(), QStringList{kept});
    QCOMPARE(m_actions[0]->data().toString(), kept);
    QVERIFY(!m_actions[1]->isVisible());
}

// Triggering an action emits fileRequested with the path held in that action's data; index 1
// corresponds to the second path given to setFiles.
void TestRecentFilesModel::triggeringAnEntryRequestsItsFile()
{
    RecentFilesModel model(m_owner, 9, m_actions);
    model.setFiles({QStringLiteral("/d/one.vtx"), QStringLiteral("/d/two.vtx")});
    model.refresh(false);
    QSignalSpy spy(&model, &RecentFilesModel::fileRequested);
    m_actions[1]->trigger();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("/d/two.vtx"));
}

QTEST_MAIN(TestRecentFilesModel)
#include "tst_recentfilesmodel.moc"
