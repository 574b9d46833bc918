#pragma once

#include <QLabel>

// The state label of a panel's status bar. Status texts are small rich-text fragments
// ("<font color = green>Listening on ...</font>"); in a narrow panel the text is cut at the
// label's width with an ellipsis, keeping its colour, and the whole text becomes the tool tip.
// The label asks for the whole text's width but can shrink to almost nothing, so that a long
// text never widens the panel.
class ElidingStatusLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidingStatusLabel(QWidget *parent = nullptr);

    void setStatus(const QString &richText);
    // The whole status as set, whatever the label shows.
    QString status() const { return m_status; }
    // The status without markup.
    QString plainStatus() const { return m_plain; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateShownText();
    static bool isPlainAsMarkup(const QString &text);
    int availableWidth() const;

    QString m_status;
    QString m_prefix; // the markup around the text, kept around the shortened text
    QString m_suffix;
    QString m_plain;
    bool m_isPlain = false; // shown as plain text: markup would show it unchanged
};
