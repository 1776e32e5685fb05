/*
 * Works out what draws a symbol name and paints it as a one-colour glyph. `resolve` checks the
 * built-in list first, then the theme map, which only counts when the current icon theme really
 * has that icon. Failing both, it drops the last dotted part of the name and tries again, ending
 * in the placeholder. `glyph` draws the resolved icon, or the dashed placeholder, into a
 * transparent square image and recolours it, caching the result in `QPixmapCache`. `icon` combines
 * glyphs of several sizes and palette colours into a `QIcon`, and `knownSymbols` lists the names
 * of both tables.
 */
#include "ui/SymbolIcons.h"

#include "platform/IconTheme.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace vostrel {

namespace {

// Symbol name -> symbolic icon of the theme (without "-symbolic"). The names
// are those of the default profile, the app presets, the actions' default
// symbols and the editor's own controls.
const std::pair<const char*, const char*> themeIcons[] = {
    // The editor's controls and badges.
    {"plus", "list-add"},
    {"minus", "list-remove"},
    {"minus.circle", "dialog-error"},
    {"rectangle.grid.2x2", "view-grid"},
    {"square.grid.2x2", "view-grid"},
    {"square.grid.3x3", "view-app-grid"},
    {"folder", "folder"},
    {"chevron.backward", "go-previous"},
    {"chevron.left", "go-previous"},
    {"chevron.forward", "go-next"},
    {"chevron.right", "go-next"},
    {"music.note", "emblem-music"},
    {"music.note.list", "emblem-music"},
    {"speaker.wave.2.fill", "audio-volume-medium"},
    {"clock", "preferences-system-time"},
    {"clock.arrow.circlepath", "document-open-recent"},
    {"square.dashed", "edit-select-all"},
    {"rectangle.dashed", "edit-select-all"},
    {"square.on.square.dashed", "edit-select-all"},
    {"checkmark.circle.fill", "emblem-default"},
    {"checkmark.diamond.fill", "emblem-default"},
    {"checkmark.square", "checkbox-checked"},
    {"exclamationmark.triangle.fill", "dialog-warning"},
    {"info.circle", "help-about"},
    {"questionmark.circle", "dialog-question"},
    {"ellipsis.circle", "view-more-horizontal"},
    {"iphone", "phone-apple-iphone"},
    {"cable.connector", "media-removable"},
    {"app", "view-app-grid"},
    {"trash", "user-trash"},
    {"lock.fill", "system-lock-screen"},
    {"hand.raised", "preferences-system-privacy"},
    {"hand.raised.square", "preferences-system-privacy"},
    // Default symbols of the actions.
    {"app.dashed", "view-app-grid"},
    {"globe", "web-browser"},
    {"doc", "text-x-generic"},
    {"doc.plaintext", "text-x-generic"},
    {"square.2.layers.3d", "view-paged"},
    {"square.3.layers.3d", "view-paged"},
    {"command", "input-keyboard"},
    {"text.cursor", "insert-text"},
    {"list.bullet.rectangle", "view-list-bullet"},
    {"rectangle.stack", "view-paged"},
    {"rectangle.stack.badge.plus", "tab-new"},
    {"applescript", "system-run"},
    {"apple.terminal", "utilities-terminal"},
    {"terminal", "utilities-terminal"},
    {"network", "network-wired"},
    {"playpause.fill", "media-playback-start"},
    {"play.fill", "media-playback-start"},
    {"play.rectangle", "media-playback-start"},
    {"pause.circle", "media-playback-pause"},
    {"stop.fill", "media-playback-stop"},
    {"record.circle", "media-record"},
    {"forward.fill", "media-seek-forward"},
    {"backward.fill", "media-seek-backward"},
    {"forward.end.fill", "media-skip-forward"},
    {"backward.end.fill", "media-skip-backward"},
    {"speaker.plus.fill", "audio-volume-high"},
    {"speaker.minus.fill", "audio-volume-low"},
    {"speaker.slash.fill", "audio-volume-muted"},
    {"mic.slash.fill", "microphone-disabled"},
    {"moon.fill", "weather-clear-night"},
    {"camera.viewfinder", "applets-screenshooter"},
    {"rectangle.3.group", "focus-windows"},
    {"menubar.dock.rectangle", "user-desktop"},
    // The app presets.
    {"arrow.clockwise", "view-refresh"},
    {"arrow.down.circle", "go-down"},
    {"arrow.down.to.line", "go-bottom"},
    {"arrow.down.right.and.arrow.up.left", "view-restore"},
    {"arrow.right.and.line.vertical.and.arrow.left", "view-restore"},
    {"arrow.up.left.and.arrow.down.right", "view-fullscreen"},
    {"arrow.up.and.down.and.arrow.left.and.right", "view-fullscreen"},
    {"move.3d", "view-fullscreen"},
    {"arrow.left.and.right", "object-flip-horizontal"},
    {"arrow.left.to.line", "go-first"},
    {"arrow.right.to.line", "go-last"},
    {"arrow.right.circle", "go-next"},
    {"arrow.triangle.branch", "network-wired"},
    {"arrow.uturn.backward", "edit-undo"},
    {"arrowshape.turn.up.left", "mail-reply-sender"},
    {"arrowshape.turn.up.left.2", "mail-reply-all"},
    {"arrowshape.turn.up.right", "mail-forward"},
    {"bold", "format-text-bold"},
    {"italic", "format-text-italic"},
    {"underline", "format-text-underline"},
    {"bookmark", "user-bookmarks"},
    {"calendar", "x-office-calendar"},
    {"character.textbox", "insert-text"},
    {"circle", "radio"},
    {"circle.lefthalf.filled", "display-brightness"},
    {"crop", "image-x-generic"},
    {"cursorarrow", "input-mouse"},
    {"doc.badge.plus", "document-new"},
    {"doc.on.doc", "edit-copy"},
    {"doc.text.magnifyingglass", "edit-find"},
    {"dollarsign.circle", "x-office-spreadsheet"},
    {"envelope", "mail-unread"},
    {"envelope.open", "mail-read"},
    {"eraser", "edit-clear"},
    {"eye", "view-reveal"},
    {"film", "video-x-generic"},
    {"flag", "emoji-flags"},
    {"function", "accessories-calculator"},
    {"hammer", "preferences-system"},
    {"highlighter", "document-edit"},
    {"lasso", "edit-select"},
    {"line.3.horizontal.decrease.circle", "view-sort-descending"},
    {"link", "insert-link"},
    {"list.bullet", "view-list-bullet"},
    {"magnifyingglass", "system-search"},
    {"plus.magnifyingglass", "zoom-in"},
    {"minus.magnifyingglass", "zoom-out"},
    {"message", "user-available"},
    {"number", "view-list-ordered"},
    {"paintbrush", "applications-graphics"},
    {"paperplane", "mail-send"},
    {"pencil.and.list.clipboard", "edit-paste"},
    {"pencil.tip", "document-edit"},
    {"percent", "accessories-calculator"},
    {"person.2", "system-users"},
    {"phone", "call-start"},
    {"phone.down", "call-stop"},
    {"photo.badge.plus", "insert-image"},
    {"photo.on.rectangle", "image-x-generic"},
    {"plus.rectangle", "tab-new"},
    {"plus.square.on.square", "window-new"},
    {"printer", "printer"},
    {"rectangle", "checkbox"},
    {"rectangle.fill", "media-playback-stop"},
    {"rectangle.2.swap", "view-dual"},
    {"rectangle.split.2x1", "view-dual"},
    {"rectangle.bottomthird.inset.filled", "media-view-subtitles"},
    {"rectangle.inset.topright.filled", "focus-windows"},
    {"rectangle.on.rectangle", "view-paged"},
    {"rotate.right", "object-rotate-right"},
    {"scissors", "edit-cut"},
    {"selection.pin.in.out", "edit-select"},
    {"shippingbox", "package-x-generic"},
    {"sidebar.left", "sidebar-show"},
    {"sidebar.right", "sidebar-show-right"},
    {"slider.horizontal.3", "preferences-system"},
    {"slider.vertical.3", "preferences-system"},
    {"square.and.arrow.down", "document-save"},
    {"square.and.arrow.up", "send-to"},
    {"square.and.pencil", "document-edit"},
    {"square.on.square", "edit-copy"},
    {"square.stack", "view-paged"},
    {"star", "non-starred"},
    {"star.fill", "starred"},
    {"star.leadinghalf.filled", "semi-starred"},
    {"sum", "accessories-calculator"},
    {"tablecells", "x-office-spreadsheet"},
    {"text.alignleft", "format-justify-left"},
    {"text.bubble", "chat-message-new"},
    {"textformat", "format-text-rich"},
    {"textformat.size", "format-text-plaintext"},
    {"video", "camera-video"},
    {"wand.and.stars", "star-new"},
    {"xmark", "window-close"},
    {"xmark.circle", "edit-delete"},
    {"xmark.square", "window-close"},
};

// Symbols the theme has nothing for, drawn from icons of our own.
const char* const builtInIcons[] = {"hand.tap.fill", "switch.2", "iphone.badge.plus"};

// Built once, on the first call, as a function-local static. Each theme name gets "-symbolic"
// appended, so "plus" maps to "list-add-symbolic". `insert` replaces, so a symbol listed twice
// would keep its later entry.
const QHash<QString, QString>& themeMap()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const auto& [symbol, icon] : themeIcons)
            m.insert(QString::fromLatin1(symbol), QString::fromLatin1(icon) + u"-symbolic");
        return m;
    }();
    return map;
}

// A case-sensitive scan of the few built-in names. A match gives its resource path, e.g.
// "switch.2" gives ":/vostrel/symbols/switch.2.svg"; any other name gives an empty string.
QString builtInPath(const QString& symbolName)
{
    for (const char* name : builtInIcons) {
        if (symbolName == QLatin1StringView(name))
            return QStringLiteral(":/vostrel/symbols/") + symbolName + QStringLiteral(".svg");
    }
    return {};
}

// Looks up the whole name only, with no shortening. A built-in icon wins over the theme. A theme
// entry is used only if `QIcon::hasThemeIcon` finds it in the current theme. Otherwise it returns
// `nullopt`, so that `resolve` goes on with a shorter name.
std::optional<SymbolIcons::Resolution> resolveExactly(const QString& name)
{
    if (const QString path = builtInPath(name); !path.isEmpty())
        return SymbolIcons::Resolution{SymbolIcons::Source::builtIn, path};
    const auto it = themeMap().constFind(name);
    if (it != themeMap().constEnd() && QIcon::hasThemeIcon(*it))
        return SymbolIcons::Resolution{SymbolIcons::Source::theme, *it};
    return std::nullopt;
}

// A dashed rounded square: the neutral glyph of a symbol nothing stands for.
void drawPlaceholder(QPainter& painter, const QRectF& box)
{
    // The stroke is a tenth of the box, at least 1 px, and the square is inset by 1.5 strokes on
    // each side so the dashes stay inside. For a 32 px box: the stroke is 3.2, the inset 4.8, the
    // square 22.4 wide and the corner radius about 4.9. The black pen does not matter, since
    // `glyph` recolours everything afterwards.
    const qreal line = qMax(1.0, box.width() / 10.0);
    const QRectF square = box.adjusted(line * 1.5, line * 1.5, -line * 1.5, -line * 1.5);
    QPen pen(Qt::black, line);
    pen.setDashPattern({2.0, 1.5});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawRoundedRect(square, square.width() * 0.22, square.width() * 0.22);
}

// The placeholder, and any other source, gives a null `QIcon`, whose pixmap is null.
QIcon iconFor(const SymbolIcons::Resolution& resolution)
{
    if (resolution.source == SymbolIcons::Source::theme)
        return QIcon::fromTheme(resolution.iconName);
    if (resolution.source == SymbolIcons::Source::builtIn)
        return QIcon(resolution.iconName);
    return {};
}

} // namespace

void SymbolIcons::ensureIconTheme()
{
    IconTheme::ensure();
}

SymbolIcons::Resolution SymbolIcons::resolve(const QString& symbolName)
{
    // Called before every lookup, so that `hasThemeIcon` checks the intended theme and search
    // paths.
    ensureIconTheme();
    // Spaces around the name do not block a match. An empty or all-space name skips the loop and
    // gives the placeholder.
    QString name = symbolName.trimmed();
    while (!name.isEmpty()) {
        if (const std::optional<Resolution> found = resolveExactly(name))
            return *found;
        // Example: "star.circle" finds nothing, is cut to "star" and then resolves to
        // "non-starred-symbolic" if the theme has it. "a.b.c" tries "a.b.c", "a.b" and "a". A name
        // without a dot gets one try.
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot < 0)
            break;
        name.truncate(dot);
    }
    // A default `Resolution`: the placeholder with an empty `iconName`.
    return Resolution{};
}

QPixmap SymbolIcons::glyph(const QString& symbolName, int size, const QColor& color,
                           qreal devicePixelRatio)
{
    // The side in device pixels: the logical size clamped to at least 1, times the ratio, rounded,
    // and at least 1. For example, 16 at ratio 1.5 gives 24.
    const int pixels = qMax(1, qRound(qMax(1, size) * devicePixelRatio));
    // The key holds the name as given (untrimmed and unresolved), the side in device pixels and
    // the colour as hex ARGB, so colours that differ only in alpha get separate entries.
    const QString cacheKey = QStringLiteral("vostrel-symbol:%1:%2:%3")
                                 .arg(symbolName)
                                 .arg(pixels)
                                 .arg(QString::number(color.rgba(), 16));
    QPixmap pixmap;
    if (!QPixmapCache::find(cacheKey, &pixmap)) {
        // The image starts fully transparent, so that only the drawn shape keeps alpha for the
        // `SourceIn` fill below.
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const QRectF box(0, 0, pixels, pixels);
        const Resolution resolution = resolve(symbolName);
        // The ratio is 1.0 because `pixels` is already in device pixels.
        const QPixmap drawn = resolution.source == Source::placeholder
                                  ? QPixmap()
                                  : iconFor(resolution).pixmap(QSize(pixels, pixels), 1.0);
        // A theme or resource icon that yields no pixmap also falls back to the placeholder, so
        // the glyph is never blank.
        if (drawn.isNull()) {
            drawPlaceholder(painter, box);
        } else {
            // Keep the icon's shape; centre it when it is not square.
            QSizeF fitted = drawn.size();
            // Fits the longer side to the box and centres the result. For example, a 32×16 icon in
            // a 32 box stays 32×16, with its top at y 8.
            fitted.scale(box.size(), Qt::KeepAspectRatio);
            QRectF target(QPointF(), fitted);
            target.moveCenter(box.center());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(target, drawn, drawn.rect());
        }
        // `SourceIn` keeps the drawn alpha and replaces every colour with `color`, scaled by the
        // colour's own alpha. This turns any icon into a one-colour glyph.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(box, color);
        // The painter must end before the image is turned into a pixmap.
        painter.end();
        pixmap = QPixmap::fromImage(image);
        QPixmapCache::insert(cacheKey, pixmap);
    }
    // The ratio is set on each returned copy, because the cache key holds only the pixel count.
    // Size 32 at ratio 1.0 and size 16 at ratio 2.0 share one cache entry and differ only in this
    // ratio.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon SymbolIcons::icon(const QString& symbolName, const QPalette& palette)
{
    QIcon icon;
    // Four sizes in three modes give twelve glyphs, all at ratio 1.0. Each glyph is cached, so
    // building the same icon again mostly hits `QPixmapCache`.
    for (const int size : {16, 22, 24, 32}) {
        icon.addPixmap(
            glyph(symbolName, size, palette.color(QPalette::Active, QPalette::ButtonText)),
            QIcon::Normal);
        icon.addPixmap(
            glyph(symbolName, size, palette.color(QPalette::Disabled, QPalette::ButtonText)),
            QIcon::Disabled);
        icon.addPixmap(
            glyph(symbolName, size, palette.color(QPalette::Active, QPalette::HighlightedText)),
            QIcon::Selected);
    }
    return icon;
}

QStringList SymbolIcons::knownSymbols()
{
    // `QHash` keys come in no set order, so the combined list is sorted afterwards, by code point.
    QStringList names = themeMap().keys();
    for (const char* name : builtInIcons)
        names.append(QString::fromLatin1(name));
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace vostrel
