/*
 * Builds a dialog with a labelled combo box of three connection kinds and OK and Cancel buttons
 * wired to accept and reject.
 */
#include "app/newconnection.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

NewConnection::NewConnection(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("NewConnection"));
    setWindowTitle(tr("New Connection"));

    auto *label = new QLabel(tr("Connection type:"), this);
    label->setObjectName(QStringLiteral("label"));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("comboBox"));
    m_kind->addItems({tr("Serial Port"), tr("TCP/IP"), tr("Serial-TCP Bridge")});
    label->setBuddy(m_kind);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_kind);
    layout->addStretch();
    layout->addWidget(buttons);
    // The width is at least 320 pixels but grows to the size hint when the translated texts need
    // more; the height follows the hint.
    resize(qMax(320, sizeHint().width()), sizeHint().height());
}
