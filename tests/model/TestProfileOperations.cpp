/*
 * Tests the editing and query operations of KeypadProfile, KeypadButton and KeypadAction. These
 * cover the default profile, placing, moving and removing keys, repaginating onto a smaller grid,
 * counting keys outside a grid, appending folder pages, walking every action, spotting scripts and
 * script changes, and downgrading for protocol version 1. Most rows describe a profile in the
 * compact layout text read by profileFromLayout and compare layoutOf after the edit. In that text
 * "Name: a@1 b@4" gives titles with positions, a star marks a folder page, " | " separates pages,
 * and spaces in titles appear as underscores. Where a row expects no change, the profile must stay
 * equal to the copy taken before the call.
 */
#include "model/KeypadProfile.h"
#include "support/ProfileLayout.h"

#include <QCoreApplication>
#include <QSet>
#include <QTest>
#include <QTranslator>

#include <functional>
#include <limits>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

// With int64Max and int64Min, columns times rows overflows qint64. Rows use them to show
// overflowing grids are refused, or counted by the sign of the true product, instead of wrapping.
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();

using Edit = std::function<void(KeypadProfile&)>;

// Marks every text looked up in the application's string table.
class MarkingTranslator : public QTranslator
{
public:
    // Answers only for the "Vostrel" context, prefixing "T:" to the source text. For any other
    // context it returns a null string, which QCoreApplication::translate treats as no
    // translation, so the source text is kept.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (QByteArrayView(context) != "Vostrel")
            return {};
        return u"T:"_s + QString::fromUtf8(sourceText);
    }
    bool isEmpty() const override { return false; }
};

// Wraps the steps in a Macro action, keeping the step ids given.
KeypadAction macroOf(const QList<MacroStep>& steps)
{
    return KeypadAction::Macro{steps};
}

// Each step gets a fresh id; the delay defaults to 0.
MacroStep step(const KeypadAction& action, double delay = 0)
{
    return MacroStep{QUuid::createUuid(), action, delay};
}

// Builds a key with a fresh id and only position, title and action set; every optional member
// stays unset.
KeypadButton key(const QString& title, const KeypadAction& action, qint64 position = 0)
{
    KeypadButton b;
    b.id = QUuid::createUuid();
    b.position = position;
    b.title = title;
    b.action = action;
    return b;
}

// Shared actions for the tables. typeText and web are treated as non-script actions; appleScript
// and shell are the two script kinds. web and recent are the two kinds that the protocol version 1
// downgrade replaces.
const KeypadAction typeText = KeypadAction::TypeText{u"hello"_s};
const KeypadAction appleScript = KeypadAction::AppleScript{u"beep"_s};
const KeypadAction shell = KeypadAction::ShellCommand{u"ls"_s};
const KeypadAction web =
    KeypadAction::Request{WebRequest{u"http://127.0.0.1/"_s, WebRequest::Method::get, {}, {}}};
const KeypadAction recent = KeypadAction::RecentFolder{0, false};

// Returns the first key with this title, searching pages and then keys in array order. If none
// exists, qFatal aborts the whole test run, so rows must only name titles present in their layout.
KeypadButton& keyOf(KeypadProfile& profile, const QString& title)
{
    for (KeypadPage& page : profile.pages) {
        for (KeypadButton& b : page.buttons) {
            if (b.title == title)
                return b;
        }
    }
    qFatal("no key titled %s", qPrintable(title));
}

// Edits the steps of the key's macro action.
void editSteps(KeypadButton& key, const std::function<void(QList<MacroStep>&)>& edit)
{
    // Requires the key's action to be a macro, since get is dereferenced unchecked. The macro is
    // copied out, edited and assigned back because the action holds it by value.
    KeypadAction::Macro macro = *key.action.get<KeypadAction::Macro>();
    edit(macro.steps);
    key.action = macro;
}

// An unknown page name gives a fresh random id that matches no page; the "unknown page" rows rely
// on this.
QUuid pageIdNamed(const KeypadProfile& profile, const QString& name)
{
    const KeypadPage* page = pageNamed(profile, name);
    return page ? page->id : QUuid::createUuid();
}

// The ids of the profile, its pages and keys, in order.
QList<QUuid> identifiers(const KeypadProfile& profile)
{
    // Order: the profile id, then each page id followed by the ids of that page's keys.
    QList<QUuid> ids{profile.id};
    for (const KeypadPage& page : profile.pages) {
        ids.append(page.id);
        for (const KeypadButton& b : page.buttons)
            ids.append(b.id);
    }
    return ids;
}

} // namespace

// Registers the types used as QTest data columns, including the Edit callback in
// scriptChanges_data.
Q_DECLARE_METATYPE(KeypadAction)
Q_DECLARE_METATYPE(KeypadButton)
Q_DECLARE_METATYPE(Edit)

class TestProfileOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per key of the default profile: page index, position, title, action, and tint as
    // three components, or empty for no tint.
    void defaultProfileKeys_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("title");
        QTest::addColumn<KeypadAction>("action");
        QTest::addColumn<QList<double>>("tint");

        const auto app = [](const char* bundleID, const char* name) {
            return KeypadAction(
                KeypadAction::OpenApp{QString::fromLatin1(bundleID), QString::fromLatin1(name)});
        };
        const auto media = [](MediaCommand c) { return KeypadAction(KeypadAction::Media{c}); };
        const auto system = [](SystemCommand c) { return KeypadAction(KeypadAction::System{c}); };
        // The folder key's page id is only known once the profile exists.
        const KeypadAction folder = KeypadAction::OpenFolder{};

        QTest::newRow("Main 0") << 0 << 0LL << u"Safari"_s << app("com.apple.Safari", "Safari")
                                << QList<double>{};
        QTest::newRow("Main 1") << 0 << 1LL << u"Finder"_s << app("com.apple.finder", "Finder")
                                << QList<double>{};
        QTest::newRow("Main 2") << 0 << 2LL << u"Mail"_s << app("com.apple.mail", "Mail")
                                << QList<double>{};
        QTest::newRow("Main 3") << 0 << 3LL << u"Notes"_s << app("com.apple.Notes", "Notes")
                                << QList<double>{};
        QTest::newRow("Main 4") << 0 << 4LL << u"Music"_s << app("com.apple.Music", "Music")
                                << QList<double>{};
        QTest::newRow("Main 5") << 0 << 5LL << u"Play/Pause"_s << media(MediaCommand::playPause)
                                << QList<double>{};
        QTest::newRow("Main 6") << 0 << 6LL << u"Volume Down"_s << media(MediaCommand::volumeDown)
                                << QList<double>{};
        QTest::newRow("Main 7") << 0 << 7LL << u"Volume Up"_s << media(MediaCommand::volumeUp)
                                << QList<double>{};
        QTest::newRow("Main 8") << 0 << 8LL << u"Mute Microphone"_s
                                << system(SystemCommand::toggleMicrophone)
                                << QList<double>{0.95, 0.27, 0.45};
        QTest::newRow("Main 9") << 0 << 9LL << u"Media"_s << folder
                                << QList<double>{0.55, 0.32, 0.95};
        QTest::newRow("Main 10") << 0 << 10LL << u"Screenshot"_s
                                 << system(SystemCommand::screenshot) << QList<double>{};
        QTest::newRow("Main 11") << 0 << 11LL << u"Mission Control"_s
                                 << system(SystemCommand::missionControl) << QList<double>{};
        QTest::newRow("Media 1") << 1 << 1LL << u"Previous Track"_s
                                 << media(MediaCommand::previousTrack) << QList<double>{};
        QTest::newRow("Media 2") << 1 << 2LL << u"Play/Pause"_s << media(MediaCommand::playPause)
                                 << QList<double>{};
        QTest::newRow("Media 3") << 1 << 3LL << u"Next Track"_s << media(MediaCommand::nextTrack)
                                 << QList<double>{};
        QTest::newRow("Media 4") << 1 << 4LL << u"Volume Down"_s << media(MediaCommand::volumeDown)
                                 << QList<double>{};
        QTest::newRow("Media 5") << 1 << 5LL << u"Volume Up"_s << media(MediaCommand::volumeUp)
                                 << QList<double>{};
        QTest::newRow("Media 6") << 1 << 6LL << u"Mute Output"_s << media(MediaCommand::toggleMute)
                                 << QList<double>{};
    }

    void defaultProfileKeys()
    {
        QFETCH(int, page);
        QFETCH(qint64, position);
        QFETCH(QString, title);
        QFETCH(KeypadAction, action);
        QFETCH(QList<double>, tint);

        // The default profile must have exactly two pages, and each listed position must hold
        // exactly one key.
        const KeypadProfile profile = KeypadProfile::makeDefault();
        QCOMPARE(profile.pages.size(), 2);
        QList<KeypadButton> atPosition;
        for (const KeypadButton& b : profile.pages.at(page).buttons) {
            if (b.position == position)
                atPosition.append(b);
        }
        QCOMPARE(atPosition.size(), 1);
        const KeypadButton& b = atPosition.first();

        // The folder key's placeholder is replaced by an OpenFolder pointing at the second page's
        // id, the one this profile actually made.
        if (action.is<KeypadAction::OpenFolder>())
            action = KeypadAction::OpenFolder{profile.pages.at(1).id};
        QCOMPARE(b.title, title);
        QCOMPARE(b.action, action);
        if (tint.isEmpty())
            QCOMPARE(b.tint, std::nullopt);
        else
            QCOMPARE(b.tint, (KeypadColor{tint[0], tint[1], tint[2]}));
        // App keys must carry iconID "app:" plus their bundle id; every other key has no icon.
        if (const auto* app = action.get<KeypadAction::OpenApp>())
            QCOMPARE(b.iconID, u"app:"_s + app->bundleID);
        else
            QCOMPARE(b.iconID, std::nullopt);
        // The default keys set none of these optional members.
        QCOMPARE(b.symbolName, std::nullopt);
        QCOMPARE(b.longPressAction, std::nullopt);
        QCOMPARE(b.toggledFace, std::nullopt);
        QCOMPARE(b.live, std::nullopt);
        QCOMPARE(b.fillsKey, std::nullopt);
    }

    // The default profile is Default, 4 by 3, with no app binding. Each one holds 21 ids: 1
    // profile, 2 pages and 12 + 6 keys. The union of two profiles' ids, with the null id removed,
    // reaches 42 only if every id is non-null and none is shared between or within them.
    void defaultProfileShapeAndFreshIdentifiers()
    {
        const KeypadProfile first = KeypadProfile::makeDefault();
        QCOMPARE(first.name, u"Default"_s);
        QCOMPARE(first.columns, 4);
        QCOMPARE(first.rows, 3);
        QCOMPARE(first.appBundleID, std::nullopt);
        QCOMPARE(layoutOf(first),
                 u"Main: Safari@0 Finder@1 Mail@2 Notes@3 Music@4 Play/Pause@5 Volume_Down@6 "
                 "Volume_Up@7 Mute_Microphone@8 Media@9 Screenshot@10 Mission_Control@11 | "
                 "*Media: Previous_Track@1 Play/Pause@2 Next_Track@3 Volume_Down@4 Volume_Up@5 "
                 "Mute_Output@6"_s);

        const KeypadProfile second = KeypadProfile::makeDefault();
        const QList<QUuid> firstIds = identifiers(first);
        const QList<QUuid> secondIds = identifiers(second);
        QCOMPARE(firstIds.size(), 21);
        QSet<QUuid> all(firstIds.cbegin(), firstIds.cend());
        all.unite(QSet<QUuid>(secondIds.cbegin(), secondIds.cend()));
        all.remove(QUuid());
        QCOMPARE(all.size(), 42);

        // Apart from the identifiers the two are the same profile.
        KeypadProfile renamed = second;
        renamed.id = first.id;
        for (qsizetype p = 0; p < renamed.pages.size(); ++p) {
            renamed.pages[p].id = first.pages[p].id;
            for (qsizetype k = 0; k < renamed.pages[p].buttons.size(); ++k)
                renamed.pages[p].buttons[k].id = first.pages[p].buttons[k].id;
        }
        // After copying ids, the Media key still points at second's own folder page, so it is
        // retargeted before the full comparison.
        keyOf(renamed, u"Media"_s).action = KeypadAction::OpenFolder{first.pages[1].id};
        QCOMPARE(renamed, first);
    }

    // The marking translator is installed only while the profile is built and a folder page
    // appended. Texts that went through the "Vostrel" string table come back prefixed "T:". The
    // first key's title stays unmarked, while generic key titles, profile and page names, and the
    // new folder page's name are marked.
    void localizableTextsGoThroughTheStringTable()
    {
        MarkingTranslator translator;
        QCoreApplication::installTranslator(&translator);
        const KeypadProfile profile = KeypadProfile::makeDefault();
        KeypadProfile withFolder = profile;
        withFolder.appendFolderPage(QUuid::createUuid());
        // Removed before the stack-allocated translator goes out of scope, so later tests and
        // later lookups do not reach it.
        QCoreApplication::removeTranslator(&translator);

        QCOMPARE(profile.name, u"T:Default"_s);
        QCOMPARE(profile.pages[0].name, u"T:Main"_s);
        QCOMPARE(profile.pages[1].name, u"T:Media"_s);
        QCOMPARE(profile.pages[0].buttons[0].title, u"Safari"_s);
        QCOMPARE(profile.pages[0].buttons[5].title, u"T:Play/Pause"_s);
        QCOMPARE(profile.pages[0].buttons[9].title, u"T:Media"_s);
        QCOMPARE(withFolder.pages.last().name, u"T:Folder 2"_s);
    }

    void appKey()
    {
        // makeAppKey sets the position, the title from the display name, iconID "app:" plus the
        // bundle id, and an OpenApp action. Everything else stays at its default.
        const KeypadButton b =
            KeypadButton::makeAppKey(3, u"org.gnome.TextEditor"_s, u"Text Editor"_s);
        KeypadButton expected;
        expected.id = b.id;
        expected.position = 3;
        expected.title = u"Text Editor"_s;
        expected.iconID = u"app:org.gnome.TextEditor"_s;
        expected.action = KeypadAction::OpenApp{u"org.gnome.TextEditor"_s, u"Text Editor"_s};
        QCOMPARE(b, expected);
        QVERIFY(!b.id.isNull());
        // Two identical calls must still get different, non-null ids.
        QVERIFY(KeypadButton::makeAppKey(3, u"a"_s, u"b"_s).id !=
                KeypadButton::makeAppKey(3, u"a"_s, u"b"_s).id);
    }

    // putKey and moveKey on "R: a@1 b@4 | *F: c@2" unless the row says otherwise.
    // An empty expected layout means the profile must stay exactly as it was.
    void placingAndMovingKeys_data()
    {
        // Columns: starting layout, grid size, "put" or "move", key title, target position, target
        // page name, and the expected layout.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<qint64>("columns");
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");

        const QString base = u"R: a@1 b@4 | *F: c@2"_s;
        // An empty layout argument selects base, so most rows only state what differs.
        const auto row = [&](const char* name, qint64 columns, qint64 rows, const char* op,
                             const char* key, qint64 position, const char* page,
                             const char* expected, const QString& layout = {}) {
            QTest::newRow(name) << (layout.isEmpty() ? base : layout) << columns << rows
                                << QString::fromLatin1(op) << QString::fromLatin1(key) << position
                                << QString::fromLatin1(page) << QString::fromUtf8(expected);
        };

        // With 4 by 3 the valid slots are 0 to 11, so 7 and 11 are accepted.
        row("put on a free slot", 4, 3, "put", "n", 7, "R", "R: a@1 b@4 n@7 | *F: c@2");
        row("put on the last slot", 4, 3, "put", "n", 11, "R", "R: a@1 b@4 n@11 | *F: c@2");
        row("put replaces the key in the slot", 4, 3, "put", "n", 4, "R", "R: a@1 n@4 | *F: c@2");
        // a already sits at 1. Putting it at 4 drops that older copy and the occupant b, leaving
        // only a@4 on R.
        row("put of a placed key drops its older copy and the occupant", 4, 3, "put", "a", 4, "R",
            "R: a@4 | *F: c@2");
        // The placed key goes to the end of the array while a, c and d keep their relative order.
        row("put keeps the order of the other keys", 4, 3, "put", "b", 9, "R", "R: a@1 c@3 d@0 b@9",
            u"R: a@1 b@4 c@3 d@0"_s);
        // Putting a onto F removes duplicates only on F, so the copy of a at R slot 1 stays.
        row("put cleans only the target page", 4, 3, "put", "a", 3, "F",
            "R: a@1 b@4 | *F: c@2 a@3");
        row("put on folder slot 1", 4, 3, "put", "n", 1, "F", "R: a@1 b@4 | *F: c@2 n@1");
        // Slot 0 of a folder page is refused, even though slot 1 there is accepted.
        row("put on folder slot 0", 4, 3, "put", "n", 0, "F", "");
        // 12 equals columns times rows, one past the last slot.
        row("put past the grid", 4, 3, "put", "n", 12, "R", "");
        row("put at a negative position", 4, 3, "put", "n", -1, "R", "");
        row("put on an unknown page", 4, 3, "put", "n", 5, "X", "");
        // Grids with zero, negative or overflowing slot counts refuse every put and leave the
        // profile unchanged.
        row("put on a grid without slots", 0, 3, "put", "n", 0, "R", "");
        row("put on a negative grid", -4, 3, "put", "n", 0, "R", "");
        row("put on a grid beyond 64 bits", int64Max, 2, "put", "n", 3, "R", "");

        // a moves from 1 to 4 and b, the occupant, takes a's old slot 1.
        row("move onto an occupied slot swaps", 4, 3, "move", "a", 4, "R", "R: a@4 b@1 | *F: c@2");
        row("move onto a free slot", 4, 3, "move", "a", 7, "R", "R: a@7 b@4 | *F: c@2");
        row("move to the last slot", 4, 3, "move", "b", 11, "R", "R: a@1 b@11 | *F: c@2");
        row("move on a folder page", 4, 3, "move", "c", 5, "F", "R: a@1 b@4 | *F: c@5");
        // Only the first occupant in array order swaps, so c stays at 4 alongside a.
        row("move swaps only the first occupant", 4, 3, "move", "a", 4, "R", "R: a@4 b@1 c@4",
            u"R: a@1 b@4 c@4"_s);
        // Moving a key to the slot it already holds changes nothing.
        row("move to its own slot", 4, 3, "move", "a", 1, "R", "");
        row("move to folder slot 0", 4, 3, "move", "c", 0, "F", "");
        row("move past the grid", 4, 3, "move", "a", 12, "R", "");
        row("move to a negative position", 4, 3, "move", "a", -1, "R", "");
        // The key must be on the target page; c lives on F, so moving it on R does nothing.
        row("move a key of another page", 4, 3, "move", "c", 5, "R", "");
        row("move an unknown key", 4, 3, "move", "n", 5, "R", "");
        row("move on an unknown page", 4, 3, "move", "a", 5, "X", "");
        row("move on a grid without slots", 0, 3, "move", "a", 0, "R", "");
        row("move on a negative grid", 3, -4, "move", "a", 0, "R", "");
        // int64Max squared overflows, so the grid is refused even though slot 5 would fit.
        row("move on a grid beyond 64 bits", int64Max, int64Max, "move", "a", 5, "R", "");
    }

    void placingAndMovingKeys()
    {
        QFETCH(QString, layout);
        QFETCH(qint64, columns);
        QFETCH(qint64, rows);
        QFETCH(QString, operation);
        QFETCH(QString, title);
        QFETCH(qint64, position);
        QFETCH(QString, page);
        QFETCH(QString, expected);

        // profileFromLayout gives each key and page its own id, and pages are looked up by name
        // and keys by title.
        const KeypadProfile before = profileFromLayout(layout, columns, rows);
        KeypadProfile profile = before;
        const QUuid pageID = pageIdNamed(profile, page);
        const KeypadButton* existing = keyTitled(profile, title);
        // A title absent from the layout becomes a new key whose TypeText action is its own title.
        KeypadButton moved = existing ? *existing : key(title, KeypadAction::TypeText{title});
        const QUuid keyID = moved.id;

        if (operation == u"put") {
            moved.position = position;
            // putKey takes the whole key, with its position set first; moveKey gets only the key's
            // id.
            profile.putKey(moved, pageID);
        } else {
            profile.moveKey(keyID, position, pageID);
        }

        // Refused edits must leave every member, including ids and array order, untouched.
        if (expected.isEmpty()) {
            QCOMPARE(profile, before);
            return;
        }
        QCOMPARE(layoutOf(profile), expected);
        // Keys keep their identity through every edit.
        for (const KeypadPage& p : profile.pages) {
            for (const KeypadButton& b : p.buttons) {
                const KeypadButton* old = keyTitled(before, b.title);
                // Each key left after the edit has the id of the same-titled key before it, or the
                // id of the put key.
                QCOMPARE(b.id, old ? old->id : moved.id);
            }
        }
    }

    void removingKeysAtAPosition_data()
    {
        // All rows start from "R: a@1 b@4 c@4 d@2 | *F: e@1" on a 4 by 3 grid.
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");

        QTest::newRow("one key") << 1LL << u"R"_s << u"R: b@4 c@4 d@2 | *F: e@1"_s;
        // Both b and c sit at 4, and both are removed.
        QTest::newRow("every key at the position") << 4LL << u"R"_s << u"R: a@1 d@2 | *F: e@1"_s;
        // Clearing slot 1 on F removes e but leaves a at R slot 1; the emptied page is still
        // listed.
        QTest::newRow("only on that page") << 1LL << u"F"_s << u"R: a@1 b@4 c@4 d@2 | *F:"_s;
        QTest::newRow("empty slot") << 7LL << u"R"_s << u"R: a@1 b@4 c@4 d@2 | *F: e@1"_s;
        // An empty slot or unknown page changes nothing.
        QTest::newRow("unknown page") << 1LL << u"X"_s << u"R: a@1 b@4 c@4 d@2 | *F: e@1"_s;
    }

    void removingKeysAtAPosition()
    {
        QFETCH(qint64, position);
        QFETCH(QString, page);
        QFETCH(QString, expected);
        KeypadProfile profile = profileFromLayout(u"R: a@1 b@4 c@4 d@2 | *F: e@1"_s, 4, 3);
        profile.removeKeysAtPosition(position, pageIdNamed(profile, page));
        QCOMPARE(layoutOf(profile), expected);
    }

    void repaginating_data()
    {
        // moved is the count repaginate must return.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<qint64>("columns");
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<qint64>("moved");

        // 3 by 2 gives slots 0 to 5, so b@5 fits and nothing moves.
        QTest::newRow("everything fits") << u"Main: b@5 a@0 | *F: c@1 d@3"_s << 3LL << 2LL
                                         << u"Main: b@5 a@0 | *F: c@1 d@3"_s << 0LL;
        // The 13 keys at 6 to 18 move, renumbered from 0, onto new pages of six: P 2, P 3, and
        // then P 4 for the last one. k@0 stays on P.
        QTest::newRow("overflow cut into pages of the grid's size")
            << u"P: k@0 a@6 b@7 c@8 d@9 e@10 f@11 g@12 h@13 i@14 j@15 l@16 m@17 n@18"_s << 3LL
            << 2LL
            << u"P: k@0 | P 2: a@0 b@1 c@2 d@3 e@4 f@5 | P 3: g@0 h@1 i@2 j@3 l@4 m@5 | P 4: n@0"_s
            << 13LL;
        // With slots 0 and 1, a@9, b@7 and c@7 overflow. Sorted by position they give b, c, a,
        // with b before c by array order. Pages of two hold "b c" and then "a". d and e stay where
        // they are.
        QTest::newRow("overflow sorted by position, equal positions in array order")
            << u"P: a@9 b@7 d@1 c@7 e@0"_s << 2LL << 1LL
            << u"P: d@1 e@0 | P 2: b@0 c@1 | P 3: a@0"_s << 3LL;
        // Enough keys that an unstable sort would reorder equal positions.
        QStringList many;
        QList<QStringList> bySlot(3);
        // Key i sits at position 8 - i % 3, cycling 8, 7, 6. bySlot[2 - i % 3] collects the keys
        // for positions 6, 7 and 8 in array order; for example k0@8 goes to bySlot[2] and k2@6 to
        // bySlot[0].
        for (int i = 0; i < 40; ++i) {
            many.append(u"k%1@%2"_s.arg(i).arg(8 - i % 3));
            bySlot[2 - i % 3].append(u"k%1"_s.arg(i));
        }
        // Joining the lists in position order gives the order a stable sort must produce.
        const QStringList sorted = bySlot[0] + bySlot[1] + bySlot[2];
        QStringList pages{u"P:"_s};
        // P keeps no keys because every position is 6 or more. Each group of six opens the next
        // page, named P i/6+2 with slot i % 6, so the 40 keys fill P 2 to P 7 with six each and P
        // 8 with four.
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            if (i % 6 == 0)
                pages.append(u"P %1:"_s.arg(i / 6 + 2));
            pages.last() += u" %1@%2"_s.arg(sorted[i]).arg(i % 6);
        }
        QTest::newRow("many overflowing keys keep array order within a position")
            << u"P: "_s + many.join(u' ') << 3LL << 2LL << pages.join(u" | "_s) << 40LL;
        // A 2 follows A directly. F 2, made from the folder page's d@6, comes after the last
        // regular page B and its B 2. F 2 is a regular page, not a folder.
        QTest::newRow("pages from a folder page follow the last regular page")
            << u"A: a@0 b@7 | *F: c@1 d@6 | B: e@0 f@9 | *G: g@1"_s << 3LL << 2LL
            << u"A: a@0 | A 2: b@0 | *F: c@1 | B: e@0 | B 2: f@0 | F 2: d@0 | *G: g@1"_s << 3LL;
        // New pages from several folder pages follow the last regular page in the order their
        // sources appear, ahead of the folder pages themselves.
        QTest::newRow("pages from several folder pages in the order made")
            << u"M: a@0 | *F: b@8 | *G: c@6"_s << 3LL << 2LL
            << u"M: a@0 | F 2: b@0 | G 2: c@0 | *F: | *G:"_s << 2LL;
        // With no regular page at all, new pages from folder pages go to the end.
        QTest::newRow("no regular page: pages from folder pages at the end")
            << u"*F: a@1 b@7 | *G: c@8"_s << 3LL << 2LL << u"*F: a@1 | *G: | F 2: b@0 | G 2: c@0"_s
            << 2LL;
        // Grids with zero, negative or overflowing slot counts move nothing and return 0.
        QTest::newRow("grid without slots") << u"P: a@0 b@7"_s << 0LL << 2LL << u""_s << 0LL;
        QTest::newRow("negative grid") << u"P: a@0 b@7"_s << -3LL << 2LL << u""_s << 0LL;
        QTest::newRow("grid beyond 64 bits") << u"P: a@0 b@7"_s << int64Min << 2LL << u""_s << 0LL;
    }

    void repaginating()
    {
        QFETCH(QString, layout);
        QFETCH(qint64, columns);
        QFETCH(qint64, rows);
        QFETCH(QString, expected);
        QFETCH(qint64, moved);

        const KeypadProfile before = profileFromLayout(layout, columns, rows);
        KeypadProfile profile = before;
        QCOMPARE(profile.repaginate(), moved);
        // A return of 0 must also mean the profile is untouched.
        if (expected.isEmpty() || moved == 0) {
            QCOMPARE(profile, before);
            return;
        }
        QCOMPARE(layoutOf(profile), expected);

        // Pages and keys keep their identity; new pages get fresh ids.
        QSet<QUuid> pageIds;
        for (const KeypadPage& page : profile.pages) {
            pageIds.insert(page.id);
            // Pages whose name existed before keep their id, every key keeps its id, and all page
            // ids are distinct and non-null, so new pages get fresh ids.
            const KeypadPage* old = pageNamed(before, page.name);
            if (old)
                QCOMPARE(page.id, old->id);
            for (const KeypadButton& b : page.buttons)
                QCOMPARE(b.id, keyTitled(before, b.title)->id);
        }
        QCOMPARE(pageIds.size(), profile.pages.size());
        QVERIFY(!pageIds.contains(QUuid()));
    }

    void repaginatingTheDefaultProfile()
    {
        KeypadProfile profile = KeypadProfile::makeDefault();
        const KeypadProfile before = profile;
        profile.columns = 3;
        profile.rows = 2;
        // On 3 by 2, Main's six keys at 6 to 11 move to Main 2 and Media's Mute_Output@6 moves to
        // Media 2, giving 7. Media 2 goes before the folder page by the ordering rule.
        QCOMPARE(profile.repaginate(), 7);
        QCOMPARE(layoutOf(profile),
                 u"Main: Safari@0 Finder@1 Mail@2 Notes@3 Music@4 Play/Pause@5 | "
                 "Main 2: Volume_Down@0 Volume_Up@1 Mute_Microphone@2 Media@3 Screenshot@4 "
                 "Mission_Control@5 | Media 2: Mute_Output@0 | "
                 "*Media: Previous_Track@1 Play/Pause@2 Next_Track@3 Volume_Down@4 Volume_Up@5"_s);
        // Moved keys keep every member but their position.
        KeypadButton mic = before.pages[0].buttons[8];
        mic.position = 2;
        // The moved microphone key equals its original except for its new position 2, so tint and
        // action travel with it.
        QCOMPARE(profile.pages[1].buttons[2], mic);
        // The folder page keeps its id, so the Media key's OpenFolder still targets it after
        // moving.
        QCOMPARE(profile.pages[3].id, before.pages[1].id);
        QCOMPARE(profile.pages[1].buttons[3].action,
                 KeypadAction(KeypadAction::OpenFolder{before.pages[1].id}));
        // A second run has nothing left to move.
        const KeypadProfile once = profile;
        // Repaginating again finds nothing outside the grid and changes nothing.
        QCOMPARE(profile.repaginate(), 0);
        QCOMPARE(profile, once);
    }

    void countingKeysOutsideAGrid_data()
    {
        QTest::addColumn<qint64>("columns");
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<qint64>("count");

        // Counts are for the default profile's 18 keys: 12 on Main at 0 to 11 and 6 on Media at 1
        // to 6. On 3 by 2, Main 6 to 11 and Media 6 give 6 + 1 = 7. On 2 by 1, Main 2 to 11 and
        // Media 2 to 6 give 10 + 5 = 15.
        QTest::newRow("same grid") << 4LL << 3LL << 0LL;
        QTest::newRow("3 x 2: six of Main, one of Media") << 3LL << 2LL << 7LL;
        QTest::newRow("2 x 1") << 2LL << 1LL << 15LL;
        QTest::newRow("larger grid") << 8LL << 6LL << 0LL;
        // A zero or negative slot count puts every key outside the grid.
        QTest::newRow("no slots") << 0LL << 3LL << 18LL;
        QTest::newRow("negative product") << -2LL << 3LL << 18LL;
        // For overflowing products the sign of the true product decides. int64Max × 2 and int64Min
        // × -1 are positive and hold every key, giving 0; int64Max × -2 is negative, giving 18.
        QTest::newRow("beyond 64 bits, positive") << int64Max << 2LL << 0LL;
        QTest::newRow("beyond 64 bits, both negative") << int64Min << -1LL << 0LL;
        QTest::newRow("beyond 64 bits, negative") << int64Max << -2LL << 18LL;
    }

    void countingKeysOutsideAGrid()
    {
        QFETCH(qint64, columns);
        QFETCH(qint64, rows);
        QFETCH(qint64, count);
        QCOMPARE(KeypadProfile::makeDefault().countKeysOutsideGrid(columns, rows), count);
    }

    void appendingFolderPages()
    {
        KeypadProfile profile = KeypadProfile::makeDefault();
        const KeypadProfile before = profile;
        const QUuid id = QUuid::createUuid();
        // appendFolderPage returns the id it was given and appends an empty folder page after the
        // existing pages, which stay unchanged.
        QCOMPARE(profile.appendFolderPage(id), id);
        QCOMPARE(profile.pages.size(), 3);
        QCOMPARE(profile.pages.first(2), before.pages);
        // With the default's two pages present the generated name is Folder 2. An explicit name is
        // used as given, and after two more appends the generated name is Folder 4.
        QCOMPARE(profile.pages.last(), (KeypadPage{id, u"Folder 2"_s, {}, true}));

        const QUuid named = QUuid::createUuid();
        QCOMPARE(profile.appendFolderPage(named, u"Tools"_s), named);
        QCOMPARE(profile.pages.last(), (KeypadPage{named, u"Tools"_s, {}, true}));
        profile.appendFolderPage(QUuid::createUuid());
        QCOMPARE(profile.pages.last().name, u"Folder 4"_s);
    }

    // allActions goes page by page and key by key. Each key gives its tap action, then that
    // macro's steps depth-first including nested macros, then its long press, then its toggled
    // face's action.
    void allActionsInOrder()
    {
        const KeypadAction inner = macroOf({step(web)});
        const KeypadAction outer = macroOf({step(typeText), step(inner)});
        KeypadButton first = key(u"a"_s, outer);
        first.longPressAction = shell;
        first.toggledFace = KeyFace{u"on"_s, std::nullopt, std::nullopt, recent};
        KeypadProfile profile = profileFromLayout(u"P: | *F:"_s, 4, 3);
        profile.pages[0].buttons = {first, key(u"b"_s, appleScript, 1)};
        profile.pages[1].buttons = {key(u"c"_s, typeText, 1)};

        // outer, then its steps typeText and inner, then inner's step web, then first's long press
        // shell and face action recent, then key b and page F's key c.
        const QList<KeypadAction> expected{outer, typeText, inner,       web,
                                           shell, recent,   appleScript, typeText};
        QCOMPARE(profile.allActions(), expected);
    }

    void webAndRecentFolderUse_data()
    {
        QTest::addColumn<KeypadButton>("key");
        QTest::addColumn<bool>("webOrRecent");
        QTest::addColumn<bool>("recentFolders");

        // Both kinds are searched for in the long press, the toggled face and nested macro steps.
        // usesRecentFolders is true only for RecentFolder, while usesWebOrRecentActions is true
        // for either.
        KeypadButton longPress = key(u"k"_s, typeText);
        longPress.longPressAction = recent;
        KeypadButton toggled = key(u"k"_s, typeText);
        toggled.toggledFace = KeyFace{u"on"_s, std::nullopt, std::nullopt, web};

        QTest::newRow("neither") << key(u"k"_s, macroOf({step(shell)})) << false << false;
        QTest::newRow("web request") << key(u"k"_s, web) << true << false;
        QTest::newRow("recent folder") << key(u"k"_s, recent) << true << true;
        QTest::newRow("recent folder on a long press") << longPress << true << true;
        QTest::newRow("web request on a toggled face") << toggled << true << false;
        QTest::newRow("recent folder deep in macros")
            << key(u"k"_s, macroOf({step(typeText), step(macroOf({step(recent)}))})) << true
            << true;
        QTest::newRow("web request in a macro")
            << key(u"k"_s, macroOf({step(web)})) << true << false;
    }

    void webAndRecentFolderUse()
    {
        QFETCH(KeypadButton, key);
        QFETCH(bool, webOrRecent);
        QFETCH(bool, recentFolders);
        KeypadProfile profile = profileFromLayout(u"P: a@0 | *F: b@1"_s, 4, 3);
        // The key is appended to the folder page, so folder pages must be searched too.
        profile.pages[1].buttons.append(key);
        QCOMPARE(profile.usesWebOrRecentActions(), webOrRecent);
        QCOMPARE(profile.usesRecentFolders(), recentFolders);
    }

    void scriptsInActions_data()
    {
        QTest::addColumn<KeypadAction>("action");
        QTest::addColumn<bool>("script");

        // containsScript is true for the AppleScript and ShellCommand actions, including through
        // any depth of macro nesting; an empty macro has none.
        QTest::newRow("AppleScript") << appleScript << true;
        QTest::newRow("shell command") << shell << true;
        QTest::newRow("type text") << typeText << false;
        QTest::newRow("web request") << web << false;
        QTest::newRow("empty macro") << macroOf({}) << false;
        QTest::newRow("macro without scripts") << macroOf({step(typeText), step(web)}) << false;
        QTest::newRow("macro with a script step") << macroOf({step(typeText), step(shell)}) << true;
        QTest::newRow("script in a nested macro")
            << macroOf({step(macroOf({step(macroOf({step(appleScript)}))}))}) << true;
    }

    void scriptsInActions()
    {
        QFETCH(KeypadAction, action);
        QFETCH(bool, script);
        QCOMPARE(action.containsScript(), script);
    }

    void scriptSlotsOfAKey()
    {
        const KeypadAction scriptedMacro = macroOf({step(typeText), step(shell, 0.5)});
        KeypadButton b = key(u"k"_s, scriptedMacro);
        // scriptSlots names the slots "tap", "long" and "toggled" that hold a script, mapping each
        // to its whole action. Here the whole macro is mapped, not just its shell step.
        QCOMPARE(b.scriptSlots().keys(), QList<QString>{u"tap"_s});
        QCOMPARE(b.scriptSlots().value(u"tap"_s), scriptedMacro);

        b.longPressAction = typeText;
        b.toggledFace = KeyFace{u"on"_s, std::nullopt, std::nullopt, appleScript};
        // The long press types text and holds no script, so only the tap and toggled slots appear,
        // in that order.
        QCOMPARE(b.scriptSlots().keys(), (QList<QString>{u"tap"_s, u"toggled"_s}));
        QCOMPARE(b.scriptSlots().value(u"toggled"_s), appleScript);

        b.action = typeText;
        b.longPressAction = shell;
        // toggledFace is engaged, so -> edits the face in place.
        b.toggledFace->action = web;
        QCOMPARE(b.scriptSlots().keys(), QList<QString>{u"long"_s});
        QVERIFY(key(u"k"_s, typeText).scriptSlots().isEmpty());
    }

    // The stored profile "P: s@0 m@1 t@2 | Q: u@0": s runs an AppleScript,
    // m a macro with a shell step, t types text, u runs a shell command on
    // its toggled face. Each row edits a copy and asks whether the copy adds
    // or changes a script.
    void scriptChanges_data()
    {
        // The rows show what counts. Removing, moving or replacing script keys, or changing their
        // other members, adds nothing. Changed script text, a script in a new slot, key or key id,
        // and any change to a scripted macro count as changes, including a step's delay or id or
        // an added plain step.
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("changes");

        QTest::newRow("same profile") << Edit([](KeypadProfile&) {}) << false;
        QTest::newRow("script key dropped")
            << Edit([](KeypadProfile& p) { p.pages[0].buttons.removeFirst(); }) << false;
        QTest::newRow("script key moved to another page") << Edit([](KeypadProfile& p) {
            p.pages[1].buttons.append(p.pages[0].buttons.takeFirst());
        }) << false;
        QTest::newRow("script key moved to another slot")
            << Edit([](KeypadProfile& p) { keyOf(p, u"s"_s).position = 7; }) << false;
        QTest::newRow("script replaced by another action")
            << Edit([](KeypadProfile& p) { keyOf(p, u"m"_s).action = typeText; }) << false;
        QTest::newRow("script removed from a toggled face")
            << Edit([](KeypadProfile& p) { keyOf(p, u"u"_s).toggledFace.reset(); }) << false;
        QTest::newRow("symbol of a script key changed")
            << Edit([](KeypadProfile& p) { keyOf(p, u"s"_s).symbolName = u"star"_s; }) << false;
        QTest::newRow("other action without script added")
            << Edit([](KeypadProfile& p) { keyOf(p, u"t"_s).longPressAction = web; }) << false;

        QTest::newRow("script text changed") << Edit([](KeypadProfile& p) {
            keyOf(p, u"s"_s).action = KeypadAction::AppleScript{u"say hi"_s};
        }) << true;
        QTest::newRow("shell command added as long press")
            << Edit([](KeypadProfile& p) { keyOf(p, u"t"_s).longPressAction = shell; }) << true;
        QTest::newRow("new key carrying an AppleScript") << Edit([](KeypadProfile& p) {
            p.pages[1].buttons.append(key(u"n"_s, appleScript, 3));
        }) << true;
        QTest::newRow("existing script under a new key id")
            << Edit([](KeypadProfile& p) { keyOf(p, u"s"_s).id = QUuid::createUuid(); }) << true;
        QTest::newRow("existing script copied to another key")
            << Edit([](KeypadProfile& p) { keyOf(p, u"t"_s).action = appleScript; }) << true;
        QTest::newRow("script moved to another slot of its key") << Edit([](KeypadProfile& p) {
            KeypadButton& s = keyOf(p, u"s"_s);
            s.longPressAction = s.action;
            s.action = typeText;
        }) << true;
        QTest::newRow("delay of a step in a scripted macro") << Edit([](KeypadProfile& p) {
            editSteps(keyOf(p, u"m"_s), [](auto& steps) { steps[0].delay = 1; });
        }) << true;
        QTest::newRow("step id in a scripted macro") << Edit([](KeypadProfile& p) {
            editSteps(keyOf(p, u"m"_s), [](auto& steps) { steps[0].id = QUuid::createUuid(); });
        }) << true;
        QTest::newRow("step added to a scripted macro") << Edit([](KeypadProfile& p) {
            editSteps(keyOf(p, u"m"_s), [](auto& steps) { steps.append(step(typeText)); });
        }) << true;
        QTest::newRow("script on a toggled face changed") << Edit([](KeypadProfile& p) {
            keyOf(p, u"u"_s).toggledFace->action = KeypadAction::ShellCommand{u"rm x"_s};
        }) << true;
    }

    void scriptChanges()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, changes);

        // s, m and u carry scripts in the stored profile; t is the plain key the rows add scripts
        // to.
        KeypadProfile current = profileFromLayout(u"P: s@0 m@1 t@2 | Q: u@0"_s, 4, 3);
        keyOf(current, u"s"_s).action = appleScript;
        keyOf(current, u"m"_s).action = macroOf({step(typeText, 0.25), step(shell)});
        keyOf(current, u"u"_s).toggledFace = KeyFace{u"on"_s, std::nullopt, std::nullopt, shell};

        KeypadProfile incoming = current;
        edit(incoming);
        // incoming is the edited copy and current the stored profile it is checked against.
        QCOMPARE(incoming.addsOrChangesScripts(current), changes);
    }

    void scriptChangesWithSharedKeyIds()
    {
        // When two stored keys share an id, the first one's scripts count.
        KeypadProfile current = profileFromLayout(u"P: a@0 b@1"_s, 4, 3);
        current.pages[0].buttons[0].action = appleScript;
        current.pages[0].buttons[1].id = current.pages[0].buttons[0].id;
        current.pages[0].buttons[1].action = shell;

        KeypadProfile incoming = current;
        // Dropping the second key, whose shell script shares the id, adds nothing.
        incoming.pages[0].buttons.removeLast();
        QVERIFY(!incoming.addsOrChangesScripts(current));
        incoming.pages[0].buttons[0].action = shell;
        // shell already sits under this id in the stored second key, yet only the first key's
        // AppleScript counts, so this is a change.
        QVERIFY(incoming.addsOrChangesScripts(current));
    }

    void downgradingActions_data()
    {
        // downgradedForProtocolV1 replaces web and recent-folder actions with an empty macro,
        // recursing into macro steps. Other actions come back unchanged.
        QTest::addColumn<KeypadAction>("action");
        QTest::addColumn<KeypadAction>("expected");

        const MacroStep webStep = step(web, 0.5);
        const MacroStep textStep = step(typeText, 1.5);
        const MacroStep recentStep = step(recent, 2);
        const MacroStep nested = step(macroOf({recentStep, textStep}));

        QTest::newRow("web request") << web << macroOf({});
        QTest::newRow("recent folder") << recent << macroOf({});
        QTest::newRow("shell command") << shell << shell;
        QTest::newRow("macro without either") << macroOf({textStep}) << macroOf({textStep});
        // The replaced step keeps webStep's id and its 0.5 delay; only its action changes.
        QTest::newRow("steps keep id and delay")
            << macroOf({webStep, textStep}) << macroOf({{webStep.id, macroOf({}), 0.5}, textStep});
        // The outer step keeps its id and 0 delay while the nested recent step is emptied in
        // place.
        QTest::newRow("nested macro")
            << macroOf({nested})
            << macroOf({{nested.id, macroOf({{recentStep.id, macroOf({}), 2}, textStep}), 0}});
    }

    void downgradingActions()
    {
        QFETCH(KeypadAction, action);
        QFETCH(KeypadAction, expected);
        QCOMPARE(action.downgradedForProtocolV1(), expected);
    }

    void downgradingKeys_data()
    {
        QTest::addColumn<KeypadButton>("key");
        QTest::addColumn<KeypadButton>("expected");

        // When the tap action is replaced and the key has no symbol, it gets network for web or
        // folder.fill for recent, and its own symbol wins if it has one. Replacements in macros or
        // the long press add no symbol, while a toggled face is given its own symbol by its own
        // action.
        const KeypadAction empty = macroOf({});
        const KeyFace webFace{u"on"_s, std::nullopt, std::nullopt, web};
        // Takes the button by value, applies f and returns the changed copy, leaving the original
        // row value intact.
        const auto with = [](KeypadButton b, const std::function<void(KeypadButton&)>& f) {
            f(b);
            return b;
        };

        const KeypadButton webKey = key(u"w"_s, web);
        QTest::newRow("web request without symbol") << webKey << with(webKey, [&](auto& b) {
            b.symbolName = u"network"_s;
            b.action = empty;
        });
        const KeypadButton recentKey = key(u"r"_s, recent);
        QTest::newRow("recent folder without symbol") << recentKey << with(recentKey, [&](auto& b) {
            b.symbolName = u"folder.fill"_s;
            b.action = empty;
        });
        const KeypadButton ownSymbol = with(webKey, [](auto& b) { b.symbolName = u"star"_s; });
        QTest::newRow("own symbol kept")
            << ownSymbol << with(ownSymbol, [&](auto& b) { b.action = empty; });
        const MacroStep recentStep = step(recent, 0.75);
        const KeypadButton inMacro = key(u"m"_s, macroOf({recentStep}));
        QTest::newRow("inside a macro: no symbol") << inMacro << with(inMacro, [&](auto& b) {
            b.action = macroOf({{recentStep.id, empty, 0.75}});
        });
        const KeypadButton longPress =
            with(key(u"l"_s, typeText), [](auto& b) { b.longPressAction = web; });
        QTest::newRow("long press: no symbol")
            << longPress << with(longPress, [&](auto& b) { b.longPressAction = empty; });
        const KeypadButton toggled =
            with(key(u"t"_s, shell), [&](auto& b) { b.toggledFace = webFace; });
        QTest::newRow("toggled face gets its own symbol") << toggled << with(toggled, [&](auto& b) {
            b.toggledFace->symbolName = u"network"_s;
            b.toggledFace->action = empty;
        });
        const KeypadButton faceSymbol = with(toggled, [](auto& b) {
            b.toggledFace->symbolName = u"globe"_s;
            b.toggledFace->action = recent;
        });
        QTest::newRow("toggled face keeps its symbol")
            << faceSymbol << with(faceSymbol, [&](auto& b) { b.toggledFace->action = empty; });
        const KeypadButton plain = with(key(u"p"_s, appleScript), [](auto& b) {
            b.longPressAction = typeText;
            b.live = LiveContent::clock;
        });
        // Script and text actions and live content pass through the downgrade unchanged.
        QTest::newRow("nothing to downgrade") << plain << plain;
    }

    void downgradingKeys()
    {
        QFETCH(KeypadButton, key);
        QFETCH(KeypadButton, expected);

        KeypadProfile profile = profileFromLayout(u"P: a@0 | *F: b@1"_s, 4, 3);
        profile.appBundleID = u"org.gnome.TextEditor"_s;
        // The key is prepended to the folder page; all other keys, pages and appBundleID must come
        // through unchanged.
        profile.pages[1].buttons.prepend(key);
        const KeypadProfile original = profile;

        KeypadProfile expectedProfile = profile;
        expectedProfile.pages[1].buttons[0] = expected;
        QCOMPARE(profile.downgradedForProtocolV1(), expectedProfile);
        // The downgrade returns a new profile and leaves the one it was called on as it was.
        QCOMPARE(profile, original);
    }
};

// QTEST_GUILESS_MAIN gives a QCoreApplication, which the translator test needs. The moc include is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestProfileOperations)
#include "TestProfileOperations.moc"
