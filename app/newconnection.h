#pragma once

#include <QDialog>

class QComboBox;

// Small chooser of a connection kind, reachable from the hidden Debug menu. Accepting or
// cancelling only closes it.
class NewConnection : public QDialog
{
    Q_OBJECT
public:
    explicit NewConnection(QWidget *parent = nullptr);

private:
    QComboBox *m_kind = nullptr;
};
