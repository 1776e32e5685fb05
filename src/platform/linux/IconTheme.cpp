/*
 * Once per process, adds every XDG "icons" data folder to Qt's icon search paths. It also sets
 * Adwaita as the theme and the fallback theme wherever none, or only hicolor, is set; later calls
 * do nothing.
 */
#include "platform/IconTheme.h"

#include <QIcon>
#include <QStandardPaths>
#include <QStringList>

namespace vostrel::IconTheme {

void ensure()
{
    static const bool done = [] {
        QStringList paths = QIcon::themeSearchPaths();
        const QStringList xdg =
            QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                      QStandardPaths::LocateDirectory);
        for (const QString& dir : xdg) {
            if (!paths.contains(dir))
                paths.append(dir);
        }
        QIcon::setThemeSearchPaths(paths);
        const QString adwaita = QStringLiteral("Adwaita");
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor")
            QIcon::setThemeName(adwaita);
        // The fallback theme is searched when a name is not found in the primary theme.
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == u"hicolor")
            QIcon::setFallbackThemeName(adwaita);
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace vostrel::IconTheme
