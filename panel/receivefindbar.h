#pragma once

#include "panel/panesearchindex.h"

#include <QWidget>

class PaneView;
class QAction;
class QHBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

// The find bar over a port panel's receive pane ("receiveFindBar"): highlights every occurrence
// of a keyword, selects the current one, steps through them with wrap-around and can hide every
// line that lacks the keyword. It works on a PaneView that its owner appends to at the end and
// trims at the front.
//
// Wiring by the owner (the port panel):
//   - put the bar above the pane (the bar starts hidden);
//   - pass the panel as shortcutScope: Ctrl+F, F3, Shift+F3 and Esc act while the focus is
//     anywhere inside it (Esc only while the bar is shown);
//   - call showContextMenu(pos) from the pane's customContextMenuRequested (a PaneView asks for
//     its menu so), or put findAction() into a menu of its own;
//   - call refresh() after every drain into the pane while isOpen(), and after clearing it.
//
// Trimming needs no call: the bar follows the pane's textTrimmed, drops the matches cut away at
// once and keeps the current match on the same text; refresh() only searches the text appended
// since the previous refresh. Only matches near the visible area are painted once there are more
// than maxPaintedMatches(); the count and stepping cover all of them. The filter is the pane's
// own line filter, which also covers lines appended later.
//
// Where one row does not fit (narrow panels of a 4x4 grid), Case, Filter and the match count move
// to a second row, so the bar never makes the panel wider.
class ReceiveFindBar : public QWidget
{
    Q_OBJECT
public:
    ReceiveFindBar(PaneView *pane, QWidget *shortcutScope, QWidget *parent = nullptr);

    PaneView *pane() const { return m_pane; }
    // "Find..." (Ctrl+F): opens the bar.
    QAction *findAction() const { return m_findAction; }
    // The pane's context menu: Copy, Select All, a separator, then findAction(); the caller
    // owns it.
    QMenu *createContextMenu();
    // Shows that menu at pos, given in the pane's viewport coordinates as the pane's
    // customContextMenuRequested reports it.
    void showContextMenu(const QPoint &pos);

    bool isOpen() const;
    // The keyword in force: the edit's text while the bar is shown, else empty.
    QString keyword() const;
    // Whether lines without the keyword are hidden (shown, keyword set, Filter checked).
    bool isFiltering() const;

    int matchCount() const;
    int currentIndex() const { return m_current; }
    // Text position of match i (-1 for none); every match is keyword().size() characters long.
    qint64 matchPosition(int i) const;

    static constexpr int maxPaintedMatches() { return 2000; }

    QSize minimumSizeHint() const override;

public slots:
    // Shows the bar, focuses the edit and selects its text.
    void openBar();
    // Hides the bar, clears the highlights and shows every line again.
    void closeBar();
    // Searches again without moving the pane's cursor.
    void refresh();
    void findNext();
    void findPrevious();

    void onFindTextChanged(const QString &text);
    void onFindNextClicked();
    void onFindPreviousClicked();
    void onFindOptionChanged();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void compactButtons();
    // The widgets of the first row: all of them, or those left when the options sit below.
    QList<QWidget *> firstRowWidgets(bool twoRows) const;
    int rowWidth(const QList<QWidget *> &widgets) const;
    void setTwoRows(bool twoRows);
    void sync();
    void search(bool moveCursor);
    void step(int direction);
    // Makes the match at or after anchor current (the first one when anchor is -1).
    void placeCurrent(qint64 anchor);
    void followTrim();
    void updateHighlights();
    void updateStatus();
    void applyFilter();
    void selectCurrent();

    PaneView *m_pane;
    QObject *m_viewport = nullptr; // the pane's viewport, watched for resizes
    PaneSearchIndex m_index;
    QHBoxLayout *m_firstRow = nullptr;
    QHBoxLayout *m_secondRow = nullptr;
    bool m_twoRows = false;
    QLabel *m_findLabel = nullptr;
    QLineEdit *m_edit = nullptr;
    QPushButton *m_previousButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QCheckBox *m_caseBox = nullptr;
    QCheckBox *m_filterBox = nullptr;
    QLabel *m_statusLabel = nullptr;
    QToolButton *m_closeButton = nullptr;
    QAction *m_findAction = nullptr;
    QAction *m_findNextAction = nullptr;
    QAction *m_findPreviousAction = nullptr;
    QAction *m_closeAction = nullptr;
    int m_current = -1;
    bool m_paintingAll = true;
};
