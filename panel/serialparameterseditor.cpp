/*
 * Builds a grid of labelled combo boxes for a serial port's rate, data bits, parity, stop bits and
 * flow control, and moves values between them and ConnectionSettings. load selects each stored
 * code with signals blocked, so only the user's own changes reach the handlers, which emit
 * edited(). The last baud item, Custom, carries no data and turns the box into an editable field
 * with a validator. m_baudRate keeps the last rate that parsed above zero, and commit falls back
 * to it. Codes are matched by item data, not by position.
 */
#include "panel/serialparameterseditor.h"

#include "panel/boundedintvalidator.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {
// The labels belong to the connection settings form, whichever editor shows them.
QString trForm(const char *text)
{
    // The context is fixed, so the QT_TRANSLATE_NOOP markers below must name the same one for
    // their labels to be found.
    return QCoreApplication::translate("ConnectionSettingsWidget", text);
}

void selectData(QComboBox *box, int value)
{
    // A code the list lacks gives findData -1, which leaves the box without a selection; commit
    // then keeps the stored code.
    box->setCurrentIndex(box->findData(value));
}
} // namespace

SerialParametersEditor::SerialParametersEditor(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("serialPage"));
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Each call puts a label and its box on a new grid row, makes the box the label's buddy and
    // records the label for labels().
    auto addRow = [this, layout](const char *labelName, const char *labelText,
                                 const char *boxName) {
        auto *label = new QLabel(trForm(labelText), this);
        label->setObjectName(QLatin1String(labelName));
        auto *box = new QComboBox(this);
        box->setObjectName(QLatin1String(boxName));
        label->setBuddy(box);
        const int row = layout->rowCount();
        layout->addWidget(label, row, 0);
        layout->addWidget(box, row, 1);
        m_labels.append(label);
        return box;
    };
    m_baudRateBox = addRow("baudRateLb", QT_TRANSLATE_NOOP("ConnectionSettingsWidget", "Baudrate"),
                           "baudRateBox");
    m_dataBitsBox = addRow("dataBitsLb", QT_TRANSLATE_NOOP("ConnectionSettingsWidget", "Data Bits"),
                           "dataBitsBox");
    m_parityBox =
        addRow("parityLb", QT_TRANSLATE_NOOP("ConnectionSettingsWidget", "Parity"), "parityBox");
    m_stopBitsBox = addRow("stopBitsLb", QT_TRANSLATE_NOOP("ConnectionSettingsWidget", "Stop Bits"),
                           "stopBitsBox");
    m_flowControlBox = addRow(
        "flowTypeLb", QT_TRANSLATE_NOOP("ConnectionSettingsWidget", "Flow Type"), "flowControlBox");
    layout->setColumnStretch(1, 1);

    // The validator admits 0, so the handlers and commit still reject rates below 1 themselves.
    m_baudValidator = new BoundedIntValidator(0, 100000000, this);

    {
        const QSignalBlocker b1(m_baudRateBox), b2(m_dataBitsBox), b3(m_parityBox),
            b4(m_stopBitsBox), b5(m_flowControlBox);
        for (int rate : {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600})
            m_baudRateBox->addItem(QString::number(rate), rate);
        // Custom is added last and carries no data: the index handler recognises it by position
        // and, finding no data, leaves m_baudRate alone.
        m_baudRateBox->addItem(trForm("Custom"));
        m_baudRateBox->setEditable(false);
        for (int bits : {5, 6, 7, 8})
            m_dataBitsBox->addItem(QString::number(bits), bits);
        m_dataBitsBox->setCurrentIndex(m_dataBitsBox->findData(8));
        // Parity and stop-bit codes are not in list order (Mark 5 before Space 4, 1.5 as 3 between
        // 1 and 2); findData matches them regardless.
        m_parityBox->addItem(trForm("None"), 0);
        m_parityBox->addItem(trForm("Even"), 2);
        m_parityBox->addItem(trForm("Odd"), 3);
        m_parityBox->addItem(trForm("Mark"), 5);
        m_parityBox->addItem(trForm("Space"), 4);
        m_stopBitsBox->addItem(QStringLiteral("1"), 1);
        m_stopBitsBox->addItem(QStringLiteral("1.5"), 3);
        m_stopBitsBox->addItem(QStringLiteral("2"), 2);
        m_flowControlBox->addItem(trForm("None"), 0);
        m_flowControlBox->addItem(trForm("RTS/CTS"), 1);
        m_flowControlBox->addItem(trForm("XON/XOFF"), 2);
    }
    // The first rate added is current, so m_baudRate starts at 9600.
    m_baudRate = m_baudRateBox->currentData().toInt();

    connect(m_baudRateBox, &QComboBox::currentIndexChanged, this,
            &SerialParametersEditor::on_baudRateBox_currentIndexChanged);
    connect(m_baudRateBox, &QComboBox::currentTextChanged, this,
            &SerialParametersEditor::on_baudRateBox_currentTextChanged);
    connect(m_dataBitsBox, &QComboBox::currentIndexChanged, this,
            &SerialParametersEditor::on_dataBitsBox_currentIndexChanged);
    connect(m_parityBox, &QComboBox::currentIndexChanged, this,
            &SerialParametersEditor::on_parityBox_currentIndexChanged);
    connect(m_stopBitsBox, &QComboBox::currentIndexChanged, this,
            &SerialParametersEditor::on_stopBitsBox_currentIndexChanged);
    connect(m_flowControlBox, &QComboBox::currentIndexChanged, this,
            &SerialParametersEditor::on_flowControlBox_currentIndexChanged);
}

QList<QLabel *> SerialParametersEditor::labels() const
{
    return m_labels;
}

void SerialParametersEditor::load(const ConnectionSettings &settings)
{
    // With signals blocked the index handler never runs here, so this method sets the custom
    // field's state and m_baudRate itself.
    const QSignalBlocker b1(m_baudRateBox), b2(m_dataBitsBox), b3(m_parityBox),
        b4(m_stopBitsBox), b5(m_flowControlBox);
    m_baudRate = settings.baudRate;
    // For example 115200 finds index 4 and the box stays read-only; 250000 finds nothing, so
    // Custom is selected and the field shows 250000.
    const int baudIndex = m_baudRateBox->findData(settings.baudRate);
    if (baudIndex >= 0) {
        m_baudRateBox->setCurrentIndex(baudIndex);
        setCustomBaudEditable(false);
    } else {
        m_baudRateBox->setCurrentIndex(m_baudRateBox->count() - 1);
        setCustomBaudEditable(true);
    }
    selectData(m_dataBitsBox, settings.dataBits);
    selectData(m_parityBox, settings.parity);
    selectData(m_stopBitsBox, settings.stopBits);
    selectData(m_flowControlBox, settings.flowControl);
}

void SerialParametersEditor::commit(ConnectionSettings &settings) const
{
    // A rate of 0 can open no port: an empty or zero Custom text keeps the last valid rate.
    bool ok = false;
    // A preset's text parses as its rate; a Custom text of "" or "0" fails the test and keeps
    // m_baudRate.
    const int typed = m_baudRateBox->currentText().trimmed().toInt(&ok);
    settings.baudRate = ok && typed > 0 ? typed : m_baudRate;

    // An entry the lists lack (a damaged session file) keeps its code instead of becoming 0.
    auto read = [](const QComboBox *box, int &code, QString &text) {
        // An index of -1 means load found no matching item; the incoming code and text stay as
        // they are.
        if (box->currentIndex() < 0)
            return;
        code = box->currentData().toInt();
        text = box->currentText();
    };
    read(m_dataBitsBox, settings.dataBits, settings.dataBitsText);
    read(m_parityBox, settings.parity, settings.parityText);
    read(m_stopBitsBox, settings.stopBits, settings.stopBitsText);
    read(m_flowControlBox, settings.flowControl, settings.flowControlText);
}

void SerialParametersEditor::setCustomBaudEditable(bool editable)
{
    if (!editable) {
        m_baudRateBox->setEditable(false);
        return;
    }
    // Making the box editable puts an edit text in the field; blocking keeps clearing and
    // refilling it from reaching the text handler, so the field ends up showing the last valid
    // rate.
    const QSignalBlocker blocker(m_baudRateBox);
    m_baudRateBox->setEditable(true);
    m_baudRateBox->clearEditText();
    m_baudRateBox->lineEdit()->setValidator(m_baudValidator);
    m_baudRateBox->setEditText(QString::number(m_baudRate));
}

void SerialParametersEditor::on_baudRateBox_currentIndexChanged(int index)
{
    // -1 means no selection, so there is nothing to apply.
    if (index < 0)
        return;
    // Only the last item, Custom, makes the box editable; any preset makes it read-only again.
    setCustomBaudEditable(index == m_baudRateBox->count() - 1);
    // Custom has no data, so selecting it keeps the previous rate, the one setCustomBaudEditable
    // just put in the field.
    const QVariant data = m_baudRateBox->itemData(index);
    if (data.isValid())
        m_baudRate = data.toInt();
    emit edited();
}

void SerialParametersEditor::on_baudRateBox_currentTextChanged(const QString &text)
{
    // A read-only box only echoes an index change, which has been handled already.
    if (!m_baudRateBox->isEditable())
        return;
    bool ok = false;
    const int rate = text.trimmed().toInt(&ok);
    // Empty or zero text is still an edit, but m_baudRate keeps its last rate, so commit cannot
    // produce 0.
    if (ok && rate >= 1)
        m_baudRate = rate;
    emit edited();
}

void SerialParametersEditor::on_dataBitsBox_currentIndexChanged(int index)
{
    // Each list emits edited() only for a real selection, not for index -1.
    if (index >= 0)
        emit edited();
}

void SerialParametersEditor::on_parityBox_currentIndexChanged(int index)
{
    if (index >= 0)
        emit edited();
}

void SerialParametersEditor::on_stopBitsBox_currentIndexChanged(int index)
{
    if (index >= 0)
        emit edited();
}

void SerialParametersEditor::on_flowControlBox_currentIndexChanged(int index)
{
    if (index >= 0)
        emit edited();
}
