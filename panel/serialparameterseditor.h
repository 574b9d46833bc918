#pragma once

#include "connection/connectionsettings.h"

#include <QWidget>

class QComboBox;
class QIntValidator;
class QLabel;

// Editor of the serial line parameters of a ConnectionSettings (baud rate, data bits, parity,
// stop bits, flow control). It is the "serialPage" of the connection settings widget and of the
// options dialog's Port tab; it touches only the serial fields of a record.
//
// Baud rates outside the fixed list are shown through the last entry, "Custom", which makes the
// box editable with a 0..100000000 validator.
class SerialParametersEditor : public QWidget
{
    Q_OBJECT
public:
    explicit SerialParametersEditor(QWidget *parent = nullptr);

    // Shows the serial fields of settings; emits nothing.
    void load(const ConnectionSettings &settings);
    // Writes every editor back into the serial fields of settings (codes and label texts).
    // A Custom baud text that is not a positive number leaves the last valid rate in place.
    void commit(ConnectionSettings &settings) const;

    // The baud rate as edited so far (the last valid one while a Custom text is being typed).
    int baudRate() const { return m_baudRate; }

    QList<QLabel *> labels() const;

signals:
    // The user changed a value.
    void edited();

private slots:
    void on_baudRateBox_currentIndexChanged(int index);
    void on_baudRateBox_currentTextChanged(const QString &text);
    void on_dataBitsBox_currentIndexChanged(int index);
    void on_parityBox_currentIndexChanged(int index);
    void on_stopBitsBox_currentIndexChanged(int index);
    void on_flowControlBox_currentIndexChanged(int index);

private:
    void setCustomBaudEditable(bool editable);

    QComboBox *m_baudRateBox = nullptr;
    QComboBox *m_dataBitsBox = nullptr;
    QComboBox *m_parityBox = nullptr;
    QComboBox *m_stopBitsBox = nullptr;
    QComboBox *m_flowControlBox = nullptr;
    QIntValidator *m_baudValidator = nullptr;
    QList<QLabel *> m_labels;
    int m_baudRate = 0;
};
