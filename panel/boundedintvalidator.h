#pragma once

#include <QIntValidator>

// An integer validator that refuses a number above its top while it is typed. QIntValidator
// lets "70000" through as intermediate input when the top is 65535 (same digit count), and such
// a port would reach the socket truncated to 16 bits.
class BoundedIntValidator : public QIntValidator
{
    Q_OBJECT
public:
    BoundedIntValidator(int bottom, int top, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
};
