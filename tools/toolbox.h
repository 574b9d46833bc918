#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// Hex/text converter and a CRC calculator over the named CRC models of the codec library.
// Holds nothing beyond its widgets.
class ToolBox : public QDialog
{
    Q_OBJECT
public:
    explicit ToolBox(QWidget *parent = nullptr);

    // The CRC of input under the model selected in the calculator.
    quint32 calcCRC(const QByteArray &input) const;

private slots:
    void on_hexToText_clicked();
    void on_textToHex_clicked();
    void on_calculateCRC_clicked();
    void on_cbName_currentTextChanged(const QString &crcName);
    void on_inputCrc_textChanged();
    void flushPara();
    void updatePara(int width, quint32 polynomial, quint64 initialValue, quint64 finalXOR,
                    bool reflectInput, bool reflectOutput);

private:
    QWidget *buildConverterTab();
    QWidget *buildCrcTab();
    QByteArray crcInputBytes() const;

    QTabWidget *m_tabs = nullptr;
    QPlainTextEdit *m_inputText = nullptr;
    QPlainTextEdit *m_outputText = nullptr;
    QComboBox *m_cbName = nullptr;
    QComboBox *m_inputFormat = nullptr;
    QPlainTextEdit *m_inputCrc = nullptr;
    QLineEdit *m_width = nullptr;
    QLineEdit *m_poly = nullptr;
    QLineEdit *m_init = nullptr;
    QLineEdit *m_xorOut = nullptr;
    QCheckBox *m_refIn = nullptr;
    QCheckBox *m_refOut = nullptr;
    QLineEdit *m_result = nullptr;
};
