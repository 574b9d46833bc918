/*
 * Chooses and loads the Chinese translation, and reads and writes the main window's geometry under
 * LAST_WINDOW_SIZE and LAST_WINDOW_POSITION. restoreWindowGeometry is the entry point for
 * geometry. When neither key exists it applies fittedDefaultGeometry. Otherwise it applies the
 * stored size, and the stored position only when positionIsOnScreen accepts it. saveWindowGeometry
 * writes the same two keys back.
 */
#include "app/startup.h"

#include "app/applogging.h"

#include <QSettings>
#include <QSizeF>
#include <QTranslator>
#include <QWidget>

namespace Startup {

bool wantsChinese(int languageSetting, const QString &localeName)
{
    if (languageSetting == 1)
        return true;
    // For example, setting 0 with "zh_TW", setting 2, or any value other than 0 and 1 all give
    // English.
    return languageSetting == 0 && localeName == QLatin1String("zh_CN");
}

bool loadTranslation(QTranslator &translator, int languageSetting, const QString &localeName)
{
    if (!wantsChinese(languageSetting, localeName))
        return false;
    if (!translator.load(QString::fromLatin1(chineseTranslation)))
        qCWarning(lcApp) << "load language zh_CN failed!";
    // This returns true even after a failed load, so the result reports what was wanted rather
    // than what was loaded.
    return true;
}

QSize storedWindowSize(const QSettings &settings)
{
    // The default is a QSizeF, so a missing key still converts through toSizeF; toSize rounds each
    // dimension.
    return settings.value(QStringLiteral("LAST_WINDOW_SIZE"), QSizeF(1000.0, 800.0))
        .toSizeF()
        .toSize();
}

QPoint storedWindowPosition(const QSettings &settings)
{
    return settings.value(QStringLiteral("LAST_WINDOW_POSITION"), QPoint(200, 200)).toPoint();
}

bool positionIsOnScreen(const QPoint &pos, const QRect &available)
{
    // Compares only against the area's width and height. For a 1920 x 1080 area, (200, 200)
    // passes, while (0, 200) and (1920, 200) fail.
    return pos.x() > 0 && pos.x() < available.width() && pos.y() > 0
           && pos.y() < available.height();
}

QRect fittedDefaultGeometry(const QRect &available)
{
    const QRect fallback(QPoint(200, 200), QSize(1000, 800));
    // An invalid area, such as when no screen is known, keeps the fallback. On a 1366 x 768 area
    // the framed fallback reaches y 1008, so it does not fit.
    if (!available.isValid() || available.contains(fallback.marginsAdded(frameAllowance)))
        return fallback;
    const QSize room = available.marginsRemoved(frameAllowance).size();
    // Continuing 1366 x 768: the room is 1350 x 728, so the window becomes 1000 x 728, centred
    // inside the margins.
    QRect fitted(QPoint(0, 0), fallback.size().boundedTo(room));
    fitted.moveCenter(available.marginsRemoved(frameAllowance).center());
    return fitted;
}

void restoreWindowGeometry(QWidget *window, const QSettings &settings, const QRect &available)
{
    // A window that never stored its geometry gets the default one, made smaller where it does
    // not fit (a 1366 x 768 laptop would hide the send editor and the status bar below the edge).
    const bool stored = settings.contains(QStringLiteral("LAST_WINDOW_SIZE"))
                        || settings.contains(QStringLiteral("LAST_WINDOW_POSITION"));
    if (!stored) {
        const QRect fitted = fittedDefaultGeometry(available);
        qCDebug(lcApp) << "### default window geometry:" << fitted;
        window->resize(fitted.size());
        window->setGeometry(fitted);
        return;
    }
    const QSize size = storedWindowSize(settings);
    const QPoint pos = storedWindowPosition(settings);
    qCDebug(lcApp) << "### last window position:" << pos;
    window->resize(size);
    // A position off the area is dropped, so only the stored size applies and the window system
    // places the window.
    if (positionIsOnScreen(pos, available)) {
        window->move(pos);
        qCDebug(lcApp) << "### set geometry:" << pos.x() << pos.y() << size.width() << size.height();
        window->setGeometry(QRect(pos, size));
    }
}

void saveWindowGeometry(const QWidget *window, QSettings &settings)
{
    // Stores the client size but the framed position, the same pair that restore hands to resize
    // and move.
    settings.setValue(QStringLiteral("LAST_WINDOW_SIZE"), window->size());
    settings.setValue(QStringLiteral("LAST_WINDOW_POSITION"), window->pos());
    qCDebug(lcApp) << "### position:" << window->pos();
    qCDebug(lcApp) << "###     size:" << window->size();
}

} // namespace Startup
