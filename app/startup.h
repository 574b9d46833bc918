#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QSettings;
class QTranslator;
class QWidget;

// Start-up rules kept apart from main() so that they can be tested.
namespace Startup {

inline constexpr const char *chineseTranslation = ":/language/language/zh_CN";

// "ValueL": 1 Chinese, 2 English, 0 follow the system locale (only exactly "zh_CN" is Chinese).
bool wantsChinese(int languageSetting, const QString &localeName);

// Loads the Chinese translation into translator when the rule asks for it. Returns whether it
// was wanted; a failed load only warns.
bool loadTranslation(QTranslator &translator, int languageSetting, const QString &localeName);

QSize storedWindowSize(const QSettings &settings);
QPoint storedWindowPosition(const QSettings &settings);

// A stored position is used only when it lies strictly inside the available area.
bool positionIsOnScreen(const QPoint &pos, const QRect &available);

// Room left around a window's client area for the frame the window system adds (title bar on
// top), when nothing better is known before the first show.
inline const QMargins frameAllowance(8, 32, 8, 8);

// The default client geometry, (200, 200) and 1000 x 800, when it fits the available area with
// its frame; otherwise as large as fits (never larger) and centred in the area.
QRect fittedDefaultGeometry(const QRect &available);

// Resizes window to the stored size and moves it to the stored position when that is on screen.
// Without a stored geometry the window gets fittedDefaultGeometry.
void restoreWindowGeometry(QWidget *window, const QSettings &settings, const QRect &available);

// Writes the window's client size and framed position.
void saveWindowGeometry(const QWidget *window, QSettings &settings);

} // namespace Startup
