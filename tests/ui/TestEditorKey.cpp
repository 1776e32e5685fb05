/*
 * Tests EditorKey, the widget that draws one keypad slot, both through the values it derives
 * (Metrics, look, symbol name, badges, accessible name, drag data) and through pixels sampled from
 * a rendered image. Each test function gets a fresh EditorFixture and KeyPictureStore from init,
 * and builds its views with makeView, which sizes every view to a side×side square before giving
 * it a button. Drawing tests render with draw() onto a transparent image and compare pixels with
 * near(), using a teal tint so that any other colour inside the key counts as ink. Click tests
 * watch the clicked signal with QSignalSpy.
 */
#include "ui/EditorKey.h"

#include "EditorFixture.h"
#include "model/KeyPictureStore.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

// Registers std::optional<KeypadButton> with Qt's meta-type system so it can be held in a
// QVariant.
Q_DECLARE_METATYPE(std::optional<KeypadButton>)

namespace {

// Every view is resized to this square, and the probes below (side / 2, side - 1, forSide(side))
// depend on it; changing it moves every sampled pixel.
constexpr int side = 100;
// The tint given to keys in drawing tests; tealColor() turns it into the QColor that pixels are
// compared against.
const KeypadColor teal{0.0, 0.5, 0.5};

// Each call gets a new QUuid, so two keys are never equal by identifier; the play/pause action is
// what gives "playpause.fill" when no other symbol applies in symbol_data.
KeypadButton key(const QString& title = u"Key"_s)
{
    KeypadButton b;
    b.id = QUuid::createUuid();
    b.title = title;
    b.action = KeypadAction::Media{MediaCommand::playPause};
    return b;
}

// Takes the button by value and returns the changed copy, so a temporary from key() can be passed
// straight in.
KeypadButton withPicture(KeypadButton b, const QString& iconID, std::optional<bool> fills)
{
    b.iconID = iconID;
    b.fillsKey = fills;
    return b;
}

// The key drawn on a transparent ground, so what lies outside its rounded
// square stays clear.
QImage draw(EditorKey& view)
{
    // Rendering goes into a premultiplied image, and the result is converted to plain ARGB32 so
    // that qRed/qGreen/qBlue return unpremultiplied channels, which near() compares directly with
    // opaque colours.
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Only DrawChildren is passed, not DrawWindowBackground, so the widget's background is not
    // painted and pixels outside the rounded square keep the transparent fill.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Compares only the red, green and blue channels, each within the tolerance; alpha is ignored, so
// callers test transparency separately with qAlpha.
bool near(QRgb pixel, const QColor& color, int tolerance = 6)
{
    return qAbs(qRed(pixel) - color.red()) <= tolerance &&
           qAbs(qGreen(pixel) - color.green()) <= tolerance &&
           qAbs(qBlue(pixel) - color.blue()) <= tolerance;
}

QColor tealColor()
{
    // Converts the teal KeypadColor's components to float for QColor::fromRgbF.
    return QColor::fromRgbF(float(teal.red), float(teal.green), float(teal.blue));
}

} // namespace

// Each private slot below is run by QTest as a test function, with init before it and cleanup
// after it.
class TestEditorKey : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorFixture> m_env;
    // The views get this store by reference from makeView; they are locals of each test and are
    // destroyed before cleanup resets the store.
    std::unique_ptr<KeyPictureStore> m_pictures;

    // Resizing comes before setButton, so the button is first shown at the final side×side size.
    std::unique_ptr<EditorKey> makeView(const std::optional<KeypadButton>& button)
    {
        auto view = std::make_unique<EditorKey>(*m_pictures);
        view->resize(side, side);
        view->setButton(button);
        return view;
    }

    // A stored picture of one colour: its "image:" identifier.
    QString storedPicture(const QColor& color)
    {
        // Imports a 40×40 image filled with one colour; if the import yields nothing, the
        // identifier is empty and the key has no icon at all.
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(color);
        const std::optional<KeyPictureStore::ImportedPicture> picture =
            KeyPictureStore::importPicture(image);
        return picture ? picture->iconID : QString();
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<EditorFixture>();
        // Recreated for every test function so pictures imported by one test do not carry over
        // into the next.
        m_pictures = std::make_unique<KeyPictureStore>(Workspace::system());
    }
    void cleanup()
    {
        // Torn down in reverse order of creation: store first, fixture last.
        m_pictures.reset();
        m_env.reset();
    }

    // The expected values scale with the side: the radius is a fifth (20, 12, 28), the symbol
    // frame two fifths, the picture frame half. At 60 the title and badge sizes stop shrinking at
    // 9, as the row name says.
    void metrics_data()
    {
        QTest::addColumn<qreal>("side");
        QTest::addColumn<QList<qreal>>("expected");
        // radius, title, badge, symbol frame, picture frame, icon spacing,
        // badge margin, title margin of the picture look
        QTest::newRow("100") << 100.0 << QList<qreal>{20, 10, 9, 40, 50, 5, 7, 7};
        // At 60, the badge margin and picture title margin of 4.2 keep the same 0.07 ratio as 7 at
        // 100 and 9.8 at 140.
        QTest::newRow("60: title and badges at their smallest")
            << 60.0 << QList<qreal>{12, 9, 9, 24, 30, 3, 4.2, 4.2};
        QTest::newRow("140") << 140.0 << QList<qreal>{28, 14, 12.6, 56, 70, 7, 9.8, 9.8};
    }

    // Fields are compared one by one in the order of the data comment; the failure message is the
    // index, so 6 means badgeMargin. No expected value is zero, which qFuzzyCompare could not
    // match.
    void metrics()
    {
        QFETCH(qreal, side);
        QFETCH(QList<qreal>, expected);
        const EditorKey::Metrics m = EditorKey::Metrics::forSide(side);
        const QList<qreal> actual{m.cornerRadius, m.titleSize,         m.badgeSize,
                                  m.symbolFrame,  m.pictureFrame,      m.iconSpacing,
                                  m.badgeMargin,  m.pictureTitleBottom};
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(qFuzzyCompare(actual.at(i), expected.at(i)), qPrintable(QString::number(i)));
    }

    // Looks are carried and compared as int. The rows show that the picture look needs both an
    // icon that resolves to an existing picture or installed app and fillsKey set to true; every
    // other case falls back to the symbol look.
    void look_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<std::optional<bool>>("fills");
        QTest::addColumn<int>("look");

        const int picture = int(EditorKey::Look::picture);
        const int symbol = int(EditorKey::Look::symbol);
        QTest::newRow("no icon") << QString() << std::optional<bool>() << symbol;
        QTest::newRow("stored picture, fill")
            << u"stored"_s << std::optional<bool>(true) << picture;
        QTest::newRow("stored picture, no fill") << u"stored"_s << std::optional<bool>() << symbol;
        QTest::newRow("stored picture, fill false")
            << u"stored"_s << std::optional<bool>(false) << symbol;
        QTest::newRow("fill without icon") << QString() << std::optional<bool>(true) << symbol;
        QTest::newRow("installed app, fill")
            << u"app:org.example.Installed"_s << std::optional<bool>(true) << picture;
        QTest::newRow("app no longer installed, fill")
            << u"app:org.example.Gone"_s << std::optional<bool>(true) << symbol;
        QTest::newRow("missing picture file, fill")
            << u"image:0123456789abcdef0123456789abcdef"_s << std::optional<bool>(true) << symbol;
    }

    // The app is installed before each row, so "app:org.example.Installed" resolves and
    // "org.example.Gone" does not.
    void look()
    {
        QFETCH(QString, icon);
        QFETCH(std::optional<bool>, fills);
        QFETCH(int, look);
        m_env->installApp(u"org.example.Installed"_s, u"Installed"_s, u"Application"_s, Qt::red);
        // "stored" is a placeholder in the data that is replaced by the identifier of a picture
        // really imported into the store; the "image:" row names one that was never stored.
        if (icon == u"stored")
            icon = storedPicture(Qt::blue);

        KeypadButton b = key();
        // An empty icon leaves iconID unset, so the "fill without icon" row tests fillsKey on its
        // own.
        if (!icon.isEmpty())
            b.iconID = icon;
        b.fillsKey = fills;
        auto view = makeView(b);
        QCOMPARE(int(view->look()), look);
        // Each row also checks that a slot with no button has the empty look, whatever the other
        // data.
        QCOMPARE(int(makeView(std::nullopt)->look()), int(EditorKey::Look::empty));
    }

    // The rows fix a precedence: the key's own symbol name, then the symbol of its live content,
    // then the symbol of its action; an empty name is skipped like a missing one.
    void symbol_data()
    {
        QTest::addColumn<std::optional<QString>>("symbolName");
        QTest::addColumn<std::optional<LiveContent>>("live");
        QTest::addColumn<QString>("expected");

        QTest::newRow("own symbol wins over live volume")
            << std::optional<QString>(u"star"_s) << std::optional(LiveContent::volume) << u"star"_s;
        QTest::newRow("live clock")
            << std::optional<QString>() << std::optional(LiveContent::clock) << u"clock.fill"_s;
        QTest::newRow("live now playing")
            << std::optional<QString>() << std::optional(LiveContent::nowPlaying)
            << u"music.note"_s;
        QTest::newRow("live volume")
            << std::optional<QString>() << std::optional(LiveContent::volume)
            << u"speaker.wave.2.fill"_s;
        QTest::newRow("the action's symbol")
            << std::optional<QString>() << std::optional<LiveContent>() << u"playpause.fill"_s;
        QTest::newRow("an empty name counts as none")
            << std::optional<QString>(QString()) << std::optional<LiveContent>()
            << u"playpause.fill"_s;
    }

    void symbol()
    {
        QFETCH(std::optional<QString>, symbolName);
        QFETCH(std::optional<LiveContent>, live);
        QFETCH(QString, expected);
        KeypadButton b = key();
        b.symbolName = symbolName;
        b.live = live;
        QCOMPARE(makeView(b)->symbolName(), expected);
    }

    // When both apply, the long-press badge comes before the second-state badge in the list.
    void badges_data()
    {
        QTest::addColumn<bool>("longPress");
        QTest::addColumn<bool>("toggled");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << false << false << QStringList();
        QTest::newRow("long press") << true << false << QStringList{u"hand.tap.fill"_s};
        QTest::newRow("second state") << false << true << QStringList{u"switch.2"_s};
        QTest::newRow("both, long press first")
            << true << true << QStringList{u"hand.tap.fill"_s, u"switch.2"_s};
    }

    // The key is tinted teal, so any pixel in the badge corner that is far from teal is badge ink.
    void badges()
    {
        QFETCH(bool, longPress);
        QFETCH(bool, toggled);
        QFETCH(QStringList, expected);
        KeypadButton b = key();
        b.tint = teal;
        // Any long-press action earns the badge; its text does not matter.
        if (longPress)
            b.longPressAction = KeypadAction::TypeText{u"x"_s};
        // Giving the key a toggled face is what makes it a key with a second state.
        if (toggled)
            b.toggledFace = KeyFace{u"On"_s, {}, {}, KeypadAction::TypeText{u"y"_s}};
        auto view = makeView(b);
        QCOMPARE(view->badges(), expected);

        // The badges sit in the top-left corner, inside the margin.
        const QImage image = draw(*view);
        const EditorKey::Metrics m = EditorKey::Metrics::forSide(side);
        bool inked = false;
        const int from = int(m.badgeMargin);
        // At side 100 this scans rows 7 to 15 and columns 7 to 27: from badgeMargin, one badge
        // high and two badges plus 3 pixels wide, enough to cover two badges side by side.
        for (int y = from; y < from + int(m.badgeSize); ++y) {
            for (int x = from; x < from + int(m.badgeSize) * 2 + 3; ++x)
                inked = inked || !near(image.pixel(x, y), tealColor(), 20);
        }
        // With no badges, the whole scanned area must stay teal within the tolerance of 20.
        QCOMPARE(inked, !expected.isEmpty());
    }

    // The rounded square is the key: its corners are clear, its colour fills
    // it, and the outline of a selected slot or a drop target runs inside its edge.
    void drawing_data()
    {
        // Without a button the slot is empty; there is no row with an empty slot under a drag.
        QTest::addColumn<bool>("filled");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("dropTarget");
        QTest::newRow("key") << true << false << false;
        QTest::newRow("selected key") << true << true << false;
        QTest::newRow("key under a drag") << true << false << true;
        QTest::newRow("selected and under a drag") << true << true << true;
        QTest::newRow("empty slot") << false << false << false;
        QTest::newRow("selected empty slot") << false << true << false;
    }

    // Checks four probes: both far corners are transparent because of the rounding, the left edge
    // at (1, 50) takes the outline colour, and (50, 6) inside the square takes the fill.
    void drawing()
    {
        QFETCH(bool, filled);
        QFETCH(bool, selected);
        QFETCH(bool, dropTarget);
        KeypadButton b = key();
        b.tint = teal;
        auto view = makeView(filled ? std::optional(b) : std::nullopt);
        view->setSelected(selected);
        view->setDropTarget(dropTarget);
        const QImage image = draw(*view);

        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(side - 1, side - 1)), 0);
        // The outline colour drawn for a selected slot or a drop target is the palette's active
        // Highlight colour.
        const QColor accent = view->palette().color(QPalette::Active, QPalette::Highlight);
        const QRgb edge = image.pixel(1, side / 2);
        // An outline takes precedence over the tint at the edge; an empty slot's edge shows only a
        // faint border.
        if (selected || dropTarget)
            QVERIFY(near(edge, accent));
        else if (filled)
            QVERIFY(near(edge, tealColor()));
        else
            QVERIFY(qAlpha(edge) < 80); // the faint dashed border
        // Inside, away from the symbol and the title.
        const QRgb inside = image.pixel(side / 2, 6);
        if (filled)
            QVERIFY(near(inside, tealColor()));
        else
            QCOMPARE(qAlpha(inside), 0);
    }

    // The white pixels are split at y = side / 2 + symbolFrame / 4, which is 50 + 10 = 60 at side
    // 100; ink above counts as symbol, below as title.
    void symbolLookDrawsTheSymbolAboveTheTitle()
    {
        KeypadButton b = key(u"Title"_s);
        b.tint = teal;
        auto view = makeView(b);
        const QImage image = draw(*view);
        const EditorKey::Metrics m = EditorKey::Metrics::forSide(side);
        // White symbol ink in the upper part of the square, the title below it.
        int symbolInk = 0;
        int titleInk = 0;
        for (int x = 0; x < side; ++x) {
            for (int y = 0; y < side; ++y) {
                if (!near(image.pixel(x, y), Qt::white, 40))
                    continue;
                (y < side / 2 + m.symbolFrame / 4 ? symbolInk : titleInk)++;
            }
        }
        // The symbol is expected to leave more ink than the title: over 100 white pixels above,
        // over 20 below.
        QVERIFY(symbolInk > 100);
        QVERIFY(titleInk > 20);
    }

    // A red picture with fillsKey true: red is expected near the top and at the middle of the left
    // edge, while near the bottom (4, 88) the red channel drops below 160 under the shade. The
    // corner is still transparent, so the picture is clipped to the rounded square.
    void pictureLookFillsTheSquareAndShadesItsFoot()
    {
        auto view = makeView(withPicture(key(u"Title"_s), storedPicture(Qt::red), true));
        QCOMPARE(view->look(), EditorKey::Look::picture);
        const QImage image = draw(*view);
        QVERIFY(near(image.pixel(side / 2, 8), Qt::red));
        QVERIFY(near(image.pixel(8, side / 2 - 2), Qt::red));
        // Darker towards the bottom, where the title sits on the shade.
        QVERIFY(qRed(image.pixel(4, side - 12)) < 160);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }

    // An inert key is drawn at about half opacity: the alpha at (50, 6) must be 128 within 4, and
    // a click at the centre emits no clicked signal.
    void backKeyIsDimmedAndTakesNoClick()
    {
        KeypadButton b = key(u"Back"_s);
        b.tint = KeypadColor{1, 1, 1};
        auto view = makeView(b);
        view->setInert(true);
        const QImage image = draw(*view);
        QVERIFY(qAbs(qAlpha(image.pixel(side / 2, 6)) - 128) < 4);

        QSignalSpy clicks(view.get(), &EditorKey::clicked);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(side / 2, side / 2));
        QCOMPARE(clicks.count(), 0);
    }

    // Clicks count inside the rounded square only.
    void clicksHitTheRoundedSquare_data()
    {
        // Consistent with a corner radius of 20 at side 100: (2, 2) lies about 25.5 from the arc's
        // centre (20, 20), so it misses, while (8, 8) lies about 17 from it, so it hits; (97, 97)
        // misses in the same way at the opposite corner.
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<bool>("hits");
        QTest::newRow("centre") << QPoint(side / 2, side / 2) << true;
        QTest::newRow("middle of the left edge") << QPoint(1, side / 2) << true;
        QTest::newRow("top-left corner, outside the rounding") << QPoint(2, 2) << false;
        QTest::newRow("bottom-right corner") << QPoint(side - 3, side - 3) << false;
        QTest::newRow("just inside the rounding") << QPoint(8, 8) << true;
    }

    void clicksHitTheRoundedSquare()
    {
        QFETCH(QPoint, position);
        QFETCH(bool, hits);
        auto view = makeView(key());
        QSignalSpy clicks(view.get(), &EditorKey::clicked);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, position);
        QCOMPARE(clicks.count(), hits ? 1 : 0);
    }

    // dragData returns a new QMimeData that the caller owns, so it is put in a unique_ptr. The
    // text must parse back to the key's QUuid, and there must be no URLs.
    void dragCarriesTheKeyIdentifier()
    {
        const KeypadButton b = key();
        std::unique_ptr<QMimeData> data(EditorKey::dragData(b));
        QVERIFY(data->hasText());
        QCOMPARE(QUuid::fromString(data->text()), b.id);
        QVERIFY(!data->hasUrls());
    }

    // The name follows the button: "Empty Slot" with none, the title once setButton gives the same
    // view a key.
    void accessibleName()
    {
        auto view = makeView(std::nullopt);
        QCOMPARE(view->accessibleName(), u"Empty Slot"_s);
        view->setButton(key(u"Mail"_s));
        QCOMPARE(view->accessibleName(), u"Mail"_s);
    }
};

// QTEST_MAIN provides main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestEditorKey)
#include "TestEditorKey.moc"
