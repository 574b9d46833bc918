/*
 * Builds a two-tab dialog: a converter between hex text and UTF-8 text, and a CRC calculator for
 * named models. Both tabs are built first; connectSlotsByName then wires each
 * on_<objectName>_<signal> slot to the child with that object name, so renaming a child or a slot
 * breaks its wiring without an error. Choosing a model shows its parameters through flushPara and
 * updatePara and recomputes; editing the input or changing the input format also recomputes
 * through on_calculateCRC_clicked. crcModel and computeCrc both take the model name straight from
 * the combo box, so the parameters shown and the result come from the same name.
 */
#include "tools/toolbox.h"

#include "codec/crcengine.h"
#include "codec/hexcodec.h"
#include "tools/toolslogging.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QFont editorFont()
{
    QFont font(QStringLiteral("Consolas"));
    // Keeps the right-aligned parameter columns lined up where Consolas is not installed.
    font.setStyleHint(QFont::Monospace);
    return font;
}

// The fields only show a model's parameters, so they start disabled and are never edited.
QLineEdit *parameterField(const QString &objectName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setFont(editorFont());
    field->setEnabled(false);
    return field;
}

QLabel *parameterLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // The object name lets code find the label with findChild.
    label->setObjectName(objectName);
    return label;
}

} // namespace

ToolBox::ToolBox(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ToolBox"));
    setWindowTitle(tr("Toolbox"));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    m_tabs->addTab(buildConverterTab(), tr("Converter"));
    m_tabs->addTab(buildCrcTab(), tr("CRC Calculator"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    // Close has the reject role, so only rejected needs a connection.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);

    // Must follow the tab builders, because it matches the slots by the object names they set.
    QMetaObject::connectSlotsByName(this);
    // Changing how the input is read changes the bytes, so the result must follow.
    connect(m_inputFormat, &QComboBox::currentIndexChanged, this,
            &ToolBox::on_calculateCRC_clicked);

    // Filled after the connections so that the first model's parameters and CRC show at once.
    m_cbName->addItems(crcModelNames());
    resize(520, 420);
}

QWidget *ToolBox::buildConverterTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("converterTab"));

    m_inputText = new QPlainTextEdit(page);
    m_inputText->setObjectName(QStringLiteral("inputText"));
    m_inputText->setFont(editorFont());
    m_outputText = new QPlainTextEdit(page);
    m_outputText->setObjectName(QStringLiteral("outputText"));
    m_outputText->setFont(editorFont());
    m_outputText->setReadOnly(true);

    auto *hexToText = new QPushButton(tr("Hex To Text"), page);
    hexToText->setObjectName(QStringLiteral("hexToText"));
    auto *textToHex = new QPushButton(tr("Text To Hex"), page);
    textToHex->setObjectName(QStringLiteral("textToHex"));

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(hexToText);
    buttonRow->addWidget(textToHex);
    buttonRow->addStretch();

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(tr("Input"), page));
    layout->addWidget(m_inputText);
    layout->addLayout(buttonRow);
    layout->addWidget(new QLabel(tr("Output"), page));
    layout->addWidget(m_outputText);
    return page;
}

QWidget *ToolBox::buildCrcTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("crcTab"));

    m_cbName = new QComboBox(page);
    m_cbName->setObjectName(QStringLiteral("cbName"));
    // Reserves room for 14 characters so the model names are not cut short.
    m_cbName->setMinimumContentsLength(14);
    m_inputFormat = new QComboBox(page);
    m_inputFormat->setObjectName(QStringLiteral("cbInputFormat"));
    // Index 0 must stay ASCII, since crcInputBytes treats every other index as hex.
    m_inputFormat->addItems({QStringLiteral("ASCII"), QStringLiteral("Hex")});

    m_inputCrc = new QPlainTextEdit(page);
    m_inputCrc->setObjectName(QStringLiteral("inputCrc"));
    m_inputCrc->setFont(editorFont());

    m_width = parameterField(QStringLiteral("leWidth"), page);
    m_poly = parameterField(QStringLiteral("lePoly"), page);
    m_init = parameterField(QStringLiteral("leInit"), page);
    m_xorOut = parameterField(QStringLiteral("leXorOut"), page);
    m_refIn = new QCheckBox(tr("REFIN"), page);
    m_refIn->setObjectName(QStringLiteral("cbRefIn"));
    m_refIn->setEnabled(false);
    m_refOut = new QCheckBox(tr("REFOUT"), page);
    m_refOut->setObjectName(QStringLiteral("cbRefOut"));
    m_refOut->setEnabled(false);

    m_result = new QLineEdit(page);
    m_result->setObjectName(QStringLiteral("leResult"));
    m_result->setFont(editorFont());
    m_result->setReadOnly(true);
    auto *calculate = new QPushButton(tr("Calculate"), page);
    calculate->setObjectName(QStringLiteral("calculateCRC"));

    auto *top = new QHBoxLayout;
    top->addWidget(parameterLabel(tr("NAME"), QStringLiteral("nameLb"), page));
    top->addWidget(m_cbName, 1);
    top->addSpacing(12);
    top->addWidget(new QLabel(tr("Input"), page));
    top->addWidget(m_inputFormat);

    auto *params = new QGridLayout;
    params->addWidget(parameterLabel(tr("Width"), QStringLiteral("widthLb"), page), 0, 0);
    params->addWidget(m_width, 0, 1);
    params->addWidget(parameterLabel(tr("POLY (HEX)"), QStringLiteral("polyLb"), page), 0, 2);
    params->addWidget(m_poly, 0, 3);
    params->addWidget(parameterLabel(tr("INIT (HEX)"), QStringLiteral("initLb"), page), 1, 0);
    params->addWidget(m_init, 1, 1);
    params->addWidget(parameterLabel(tr("XOROUT (Hex)"), QStringLiteral("xorOutLb"), page), 1, 2);
    params->addWidget(m_xorOut, 1, 3);
    params->addWidget(m_refIn, 2, 1);
    params->addWidget(m_refOut, 2, 3);
    params->setColumnStretch(1, 1);
    params->setColumnStretch(3, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(tr("Result"), page));
    bottom->addWidget(m_result, 1);
    bottom->addWidget(calculate);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(m_inputCrc, 1);
    layout->addLayout(params);
    layout->addLayout(bottom);
    return page;
}

void ToolBox::on_hexToText_clicked()
{
    // Decoded as UTF-8; byte sequences that are not valid UTF-8 show as replacement characters.
    const QByteArray bytes = hexTextToBytes(m_inputText->toPlainText());
    m_outputText->setPlainText(QString::fromUtf8(bytes));
}

void ToolBox::on_textToHex_clicked()
{
    // Each character becomes its UTF-8 bytes, so a non-ASCII character yields more than one byte.
    m_outputText->setPlainText(bytesToHexText(m_inputText->toPlainText().toUtf8()));
}

// Shows the new model's parameters and then recomputes the CRC of the current input with that
// model.
void ToolBox::on_cbName_currentTextChanged(const QString &crcName)
{
    qCDebug(lcTools).noquote() << QStringLiteral("CRC: ") + crcName;
    flushPara();
    on_calculateCRC_clicked();
}

void ToolBox::on_inputCrc_textChanged()
{
    on_calculateCRC_clicked();
}

void ToolBox::flushPara()
{
    // The parameters belong to the named model; they are shown, never edited.
    for (QWidget *field : {static_cast<QWidget *>(m_width), static_cast<QWidget *>(m_poly),
                           static_cast<QWidget *>(m_init), static_cast<QWidget *>(m_xorOut),
                           static_cast<QWidget *>(m_refIn), static_cast<QWidget *>(m_refOut)})
        field->setEnabled(false);

    const CrcModel model = crcModel(m_cbName->currentText());
    updatePara(model.width, model.poly, model.init, model.xorOut, model.refIn, model.refOut);
}

void ToolBox::updatePara(int width, quint32 polynomial, quint64 initialValue, quint64 finalXOR,
                         bool reflectInput, bool reflectOutput)
{
    // One hex digit per four bits: width 16 gives 4 digits and width 8 gives 2. For
    // CRC-16/MODBUS-style values, poly 0x8005 shows "8005", init 0 shows "   0" because poly and
    // init pad with spaces, and xorOut 0 shows "0000" because it pads with zeros.
    const int digits = width / 4;
    m_width->setText(QString::number(width));
    m_poly->setText(QStringLiteral("%1").arg(polynomial, digits, 16, QLatin1Char(' ')).toUpper());
    m_init->setText(QStringLiteral("%1").arg(initialValue, digits, 16, QLatin1Char(' ')).toUpper());
    m_xorOut->setText(QStringLiteral("%1").arg(finalXOR, digits, 16, QLatin1Char('0')).toUpper());
    m_refIn->setChecked(reflectInput);
    m_refOut->setChecked(reflectOutput);
}

QByteArray ToolBox::crcInputBytes() const
{
    const QString input = m_inputCrc->toPlainText();
    // Index 0 takes the text as UTF-8 bytes; any other index reads it as hex text.
    if (m_inputFormat->currentIndex() == 0)
        return input.toUtf8();
    return hexTextToBytes(input);
}

quint32 ToolBox::calcCRC(const QByteArray &input) const
{
    return computeCrc(m_cbName->currentText(), input);
}

void ToolBox::on_calculateCRC_clicked()
{
    // The index is -1 while the combo box is still empty, so with no model there is nothing to
    // compute.
    if (m_cbName->currentIndex() < 0)
        return;
    const quint32 crc = calcCRC(crcInputBytes());
    // Upper-case hex without padding, so a result of 0x0A shows "A", unlike the padded parameter
    // fields.
    const QString text = QString::number(crc, 16).toUpper();
    m_result->setText(text);
    qCDebug(lcTools).noquote() << QStringLiteral("Computed CRC: ") + text;
}
