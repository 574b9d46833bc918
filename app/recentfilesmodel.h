#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class QAction;

// The recent session documents, most recent first, and the File menu entries that show them.
// The list has no length limit (it is stored whole); only the first actionCount entries get a
// menu action.
class RecentFilesModel : public QObject
{
    Q_OBJECT
public:
    // Hides every action and makes each one request the file it shows. The actions stay owned by
    // their creator.
    RecentFilesModel(QObject *parent, int actionCount, const QList<QAction *> &actions);

    void setFiles(const QStringList &files);
    QStringList files() const { return m_files; }
    bool isEmpty() const { return m_files.isEmpty(); }

    // With prune set, first forgets every path that no longer names an existing file. Then
    // entry i is shown on action i as "&<i+1> <name>".
    void refresh(bool prune);

    // Moves path (or puts it) at the front, without duplicates, and refreshes the menu.
    void addFile(const QString &path);

signals:
    void fileRequested(const QString &filePath);

private:
    void onActionTriggered(QAction *action);

    QStringList m_files;
    int m_actionCount = 0;
    QList<QAction *> m_actions;
};
