/*
 * Checks how symbol names become drawn icons. symbolsInUse() gathers the names the program itself
 * can put on a key or control: a fixed list, the default symbols of the listed action kinds and of
 * the media and system commands, and the symbols of the default profile and the presets. The first
 * test resolves each name and measures its glyph with inkedPixels(). The other tests pin the
 * resolution rule for single names, the placeholder's colour and size, that different names draw
 * different images, and that icons draw in several modes.
 */
#include "model/KeypadProfile.h"
#include "presets/ProfilePresets.h"
#include "ui/SymbolIcons.h"

#include <QImage>
#include <QTest>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

// How many pixels of the glyph are not transparent.
int inkedPixels(const QPixmap& pixmap)
{
    // Converting to ARGB32 first makes pixel() carry the alpha channel whatever format the pixmap
    // had, so qAlpha reads real transparency.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 0;
    }
    return inked;
}

// Every symbol name a key or the editor can carry without the user typing one.
QStringList symbolsInUse()
{
    // "lock.fill" is listed twice; removeDuplicates() at the end drops it together with names the
    // later sources repeat.
    QStringList names = {// The editor's own controls and key faces.
                         u"plus"_s,
                         u"minus"_s,
                         u"rectangle.grid.2x2"_s,
                         u"folder"_s,
                         u"chevron.backward"_s,
                         u"hand.tap.fill"_s,
                         u"switch.2"_s,
                         u"music.note"_s,
                         u"speaker.wave.2.fill"_s,
                         u"clock.fill"_s,
                         u"square.dashed"_s,
                         u"checkmark.circle.fill"_s,
                         u"exclamationmark.triangle.fill"_s,
                         u"iphone"_s,
                         u"iphone.badge.plus"_s,
                         u"cable.connector"_s,
                         u"app.badge"_s,
                         u"lock.fill"_s,
                         u"square.grid.3x3"_s,
                         u"app"_s,
                         u"trash"_s,
                         u"info.circle"_s,
                         u"ellipsis.circle"_s,
                         u"minus.circle"_s,
                         u"lock.fill"_s,
                         u"paperplane.fill"_s,
                         u"play.fill"_s,
                         u"hand.raised.fill"_s,
                         u"clock.arrow.circlepath"_s};
    // The default symbol of every action kind and of every media and system command.
    const QList<KeypadAction> actions = {
        KeypadAction::OpenApp{},     KeypadAction::OpenURL{},      KeypadAction::OpenFile{},
        KeypadAction::RunShortcut{}, KeypadAction::Hotkey{},       KeypadAction::TypeText{},
        KeypadAction::Macro{},       KeypadAction::GoToPage{},     KeypadAction::OpenFolder{},
        KeypadAction::AppleScript{}, KeypadAction::ShellCommand{}, KeypadAction::Request{},
        KeypadAction::RecentFolder{}};
    // Each action is built with an empty payload, so these are the symbols of the bare kinds.
    for (const KeypadAction& action : actions)
        names << action.defaultSymbolName();
    // The loop walks the enum values from 0 up to toggleMute, casting each int back to
    // MediaCommand; the next loop does the same for SystemCommand up to showDesktop.
    for (int c = 0; c <= int(MediaCommand::toggleMute); ++c)
        names << KeypadAction(KeypadAction::Media{MediaCommand(c)}).defaultSymbolName();
    for (int c = 0; c <= int(SystemCommand::showDesktop); ++c)
        names << KeypadAction(KeypadAction::System{SystemCommand(c)}).defaultSymbolName();
    // The built-in default profile and the app presets.
    for (const KeypadPage& page : KeypadProfile::makeDefault().pages) {
        for (const KeypadButton& key : page.buttons) {
            // Keys and templates without a symbol are skipped; only optionals that hold a value
            // are collected.
            if (key.symbolName)
                names << *key.symbolName;
        }
    }
    for (const ProfilePresets::Preset& preset : ProfilePresets::all()) {
        for (const ProfilePresets::KeyTemplate& key : preset.keyTemplates) {
            if (key.symbol)
                names << *key.symbol;
        }
    }
    names.removeDuplicates();
    return names;
}

} // namespace

class TestSymbolIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each symbol the program itself puts on a key or a control is drawn
    // from a real icon, and that icon draws something.
    void everySymbolInUseHasAnIcon()
    {
        const QStringList names = symbolsInUse();
        // The lower bound makes the test fail when a source of names comes back empty or shrinks,
        // instead of passing on a short list.
        QVERIFY(names.size() > 150);
        QStringList missing;
        for (const QString& name : names) {
            const SymbolIcons::Resolution r = SymbolIcons::resolve(name);
            // A placeholder source means no real icon was found; a resolved icon that draws fewer
            // than 12 inked pixels at 24 pixels is reported as blank instead.
            if (r.source == SymbolIcons::Source::placeholder)
                missing << name;
            else if (inkedPixels(SymbolIcons::glyph(name, 24, Qt::white)) < 12)
                missing << name + u" (blank)"_s;
        }
        // All failing names go into one failure message, so a single run lists every gap.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", "_s)));
    }

    void resolution_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("icon");

        // Sources travel through the data table as int, so the enum needs no registration with the
        // meta-type system.
        const int theme = int(SymbolIcons::Source::theme);
        const int builtIn = int(SymbolIcons::Source::builtIn);
        const int placeholder = int(SymbolIcons::Source::placeholder);
        QTest::newRow("mapped") << u"playpause.fill"_s << theme
                                << u"media-playback-start-symbolic"_s;
        // "folder.fill" has no mapping of its own, so its last dot-separated part is dropped and
        // "folder" gives folder-symbolic; "star.fill.circle" needs two parts dropped before "star"
        // maps.
        QTest::newRow("last part dropped") << u"folder.fill"_s << theme << u"folder-symbolic"_s;
        QTest::newRow("two parts dropped")
            << u"star.fill.circle"_s << theme << u"starred-symbolic"_s;
        // A built-in icon resolves to a Qt resource path rather than a theme icon name.
        QTest::newRow("own icon") << u"switch.2"_s << builtIn
                                  << u":/vostrel/symbols/switch.2.svg"_s;
        QTest::newRow("surrounding spaces") << u" globe "_s << theme << u"web-browser-symbolic"_s;
        // An unresolved name gives the placeholder source with an empty icon name, for an unknown
        // name, the empty string and a name of only dots alike.
        QTest::newRow("unknown") << u"no.such.symbol"_s << placeholder << QString();
        QTest::newRow("empty") << QString() << placeholder << QString();
        QTest::newRow("only dots") << u"..."_s << placeholder << QString();
    }

    void resolution()
    {
        QFETCH(QString, symbol);
        QFETCH(int, source);
        QFETCH(QString, icon);
        const SymbolIcons::Resolution r = SymbolIcons::resolve(symbol);
        QCOMPARE(int(r.source), source);
        QCOMPARE(r.iconName, icon);
    }

    // A name nothing stands for still draws a glyph, in the colour asked for,
    // at the device pixel ratio asked for.
    void placeholderIsNeverBlank()
    {
        const QPixmap glyph = SymbolIcons::glyph(u"no.such.symbol"_s, 20, Qt::red, 2.0);
        QCOMPARE(glyph.devicePixelRatio(), 2.0);
        // 20 logical pixels at a device pixel ratio of 2.0 give a 40 x 40 pixmap in device pixels.
        QCOMPARE(glyph.size(), QSize(40, 40));
        QVERIFY(inkedPixels(glyph) > 20);
        const QImage image = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Only fully opaque pixels are compared, since antialiased edges blend the colour
                // with transparency.
                if (qAlpha(p) == 255)
                    QCOMPARE(QColor(p), QColor(Qt::red));
            }
        }
    }

    // Glyphs of different symbols differ: the map does not draw one icon for all.
    void glyphsFollowTheSymbol()
    {
        const QImage play = SymbolIcons::glyph(u"play.fill"_s, 32, Qt::white).toImage();
        const QImage folder = SymbolIcons::glyph(u"folder"_s, 32, Qt::white).toImage();
        const QImage unknown = SymbolIcons::glyph(u"no.such"_s, 32, Qt::white).toImage();
        // QImage comparison goes pixel by pixel, so each pair must differ in at least one pixel,
        // or in size or format.
        QVERIFY(play != folder);
        QVERIFY(play != unknown);
        QVERIFY(folder != unknown);
    }

    void iconsHaveEveryMode()
    {
        const QIcon icon = SymbolIcons::icon(u"plus"_s);
        QVERIFY(!icon.isNull());
        // Each mode gets its own pixmap, and each must draw more than 8 inked pixels at 16 x 16,
        // so disabled or selected styling cannot blank the glyph.
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Selected})
            QVERIFY(inkedPixels(icon.pixmap(QSize(16, 16), 1.0, mode)) > 8);
    }
};

QTEST_MAIN(TestSymbolIcons)
#include "TestSymbolIcons.moc"
