#pragma once

// How the editor draws the symbol names that keys carry. Keys keep the names
// the devices know ("playpause.fill", "folder", ...); on this desktop each
// known name stands for a symbolic icon of the freedesktop icon theme (Adwaita
// when the session names none) or for one of a few icons of our own. A name
// that is not known is looked up again without its last parts ("star.circle"
// falls back on "star"), and a name nothing stands for is drawn as a neutral
// placeholder glyph: a symbol is never drawn blank.

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace vostrel {

class SymbolIcons final
{
public:
    enum class Source
    {
        // An icon of the icon theme; `iconName` is its theme name.
        theme,
        // One of our own icons; `iconName` is its resource path.
        builtIn,
        // Nothing stands for the name: the placeholder glyph.
        placeholder,
    };

    struct Resolution
    {
        Source source = Source::placeholder;
        QString iconName;

        bool operator==(const Resolution&) const = default;
    };

    // What draws `symbolName` on this desktop.
    static Resolution resolve(const QString& symbolName);

    // The symbol as a one-colour glyph `size` logical pixels square, for a
    // screen of `devicePixelRatio`. Never null.
    static QPixmap glyph(const QString& symbolName, int size, const QColor& color,
                         qreal devicePixelRatio = 1.0);

    // The symbol as an icon for buttons and lists, in the palette's button-text
    // colours (dimmed when disabled, highlighted text when selected).
    static QIcon icon(const QString& symbolName, const QPalette& palette = QPalette());

    // Every symbol name the map knows, sorted.
    static QStringList knownSymbols();

    // Makes sure Qt searches the XDG icon folders and uses Adwaita when the
    // session names no theme (as without a desktop, or under offscreen).
    static void ensureIconTheme();
};

} // namespace vostrel
