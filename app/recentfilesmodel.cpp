/*
 * Keeps a most-recent-first list of file paths and shows it on a fixed set of menu actions. Action
 * i shows file i, numbered from 1 as a mnemonic, and actions beyond the list are hidden.
 * Triggering an action emits fileRequested with the path it stores. setFiles only stores the list,
 * so refresh must be called to show it; addFile refreshes by itself.
 */
#include "app/recentfilesmodel.h"

#include "app/documentnames.h"

#include <QAction>
#include <QFile>

RecentFilesModel::RecentFilesModel(QObject *parent, int actionCount,
                                   const QList<QAction *> &actions)
    : QObject(parent)
    , m_actionCount(qMin(actionCount, int(actions.size())))
    , m_actions(actions.mid(0, m_actionCount))
{
    for (QAction *action : std::as_const(m_actions)) {
        action->setVisible(false);
        connect(action, &QAction::triggered, this, [this, action] { onActionTriggered(action); });
    }
}

void RecentFilesModel::setFiles(const QStringList &files)
{
    m_files = files;
}

void RecentFilesModel::refresh(bool prune)
{
    // Pruning drops paths whose files no longer exist and keeps the rest in order.
    if (prune) {
        m_files.erase(std::remove_if(m_files.begin(), m_files.end(),
                                     [](const QString &path) { return !QFile::exists(path); }),
                      m_files.end());
    }
    for (int i = 0; i < m_actions.size(); ++i) {
        QAction *action = m_actions.at(i);
        if (i < m_files.size()) {
            const QString &path = m_files.at(i);
            // Example: the second file shows as "&2" followed by its stripped name, so 2 is its
            // mnemonic.
            action->setText(
                QStringLiteral("&%1 %2").arg(i + 1).arg(DocumentNames::strippedName(path)));
            action->setData(path);
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
}

void RecentFilesModel::addFile(const QString &path)
{
    if (path.isEmpty())
        return;
    // Removing before prepending moves a repeated path to the front instead of listing it twice.
    m_files.removeAll(path);
    m_files.prepend(path);
    // No pruning here, so a path just added is shown even if its file does not exist yet.
    refresh(false);
}

void RecentFilesModel::onActionTriggered(QAction *action)
{
    emit fileRequested(action->data().toString());
}
