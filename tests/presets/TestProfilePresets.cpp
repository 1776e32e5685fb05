// The preset catalogue: lookup, the profiles built from presets, the search
// for installed preset apps and the twenty key sets themselves.

#include "presets/ProfilePresets.h"

#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/XkbKeyboardLayout.h"
#include "presets/ExpectedPresets.h"
#include "support/FakeKeyboardLayout.h"
#include "support/FakeWorkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

using Modifiers = KeypadHotkey::Modifiers;

// Reads a key the way ExpectedPresets.h writes it.
QString describe(const KeypadButton& key)
{
    // Builds one line of '|'-separated fields: title, symbol name, tint as r,g,b, action, and live
    // kind, with '-' for any field that is absent. A hotkey action is written as display, keycode,
    // then modifier names, e.g. "hotkey ⌘Z 6 command".
    QString action;
    if (const auto* app = key.action.get<KeypadAction::OpenApp>()) {
        action = u"openApp "_s + app->bundleID + u' ' + app->name;
    } else if (const auto* media = key.action.get<KeypadAction::Media>()) {
        action = u"media "_s + rawValue(media->command);
    } else if (const auto* hotkey = key.action.get<KeypadAction::Hotkey>()) {
        const Modifiers m = hotkey->hotkey.modifiers;
        QStringList names;
        // The fixed control, option, shift, command order makes the text independent of how the
        // bits were combined, so it can match the expected strings.
        for (const auto& [bit, name] : {std::pair{Modifiers::control, "control"},
                                        {Modifiers::option, "option"},
                                        {Modifiers::shift, "shift"},
                                        {Modifiers::command, "command"}}) {
            if (m.contains(bit))
                names << QString::fromLatin1(name);
        }
        action =
            u"hotkey "_s + hotkey->hotkey.display + u' ' + QString::number(hotkey->hotkey.keyCode);
        // A hotkey without modifiers gets no trailing field, as in "hotkey Space 49".
        if (!names.isEmpty())
            action += u' ' + names.join(u'+');
    } else {
        // Any other action kind still produces a line, so a mismatch shows that kind in the
        // comparison output.
        action = u"unexpected "_s + rawValue(key.action.kind());
    }
    const QString tint = key.tint ? QString::number(key.tint->red) + u',' +
                                        QString::number(key.tint->green) + u',' +
                                        QString::number(key.tint->blue)
                                  : u"-"_s;
    return QStringList{key.title, key.symbolName.value_or(u"-"_s), tint, action,
                       key.live ? rawValue(*key.live) : u"-"_s}
        .join(u'|');
}

QStringList titles(const KeypadPage& page)
{
    QStringList out;
    for (const KeypadButton& key : page.buttons)
        out << key.title;
    return out;
}

QList<qint64> positions(const KeypadPage& page)
{
    QList<qint64> out;
    for (const KeypadButton& key : page.buttons)
        out << key.position;
    return out;
}

// Gives 0..count-1, the positions a page filled from the start must have. range(0) is empty.
QList<qint64> range(qint64 count)
{
    QList<qint64> out;
    for (qint64 i = 0; i < count; ++i)
        out << i;
    return out;
}

// Meant only for keys whose action is a hotkey; the pointer from get is dereferenced directly.
KeypadHotkey hotkeyOf(const KeypadButton& key)
{
    return key.action.get<KeypadAction::Hotkey>()->hotkey;
}

// The titles the preset for `bundleID` is meant to give its keys, in order.
QStringList expectedTitles(const QString& bundleID)
{
    // The first preset that lists the id wins. Its titles are the first '|' field of each expected
    // key line, and an id that no preset lists gives an empty list.
    for (const ExpectedPreset& preset : expectedPresets()) {
        if (!preset.bundleIDs.contains(bundleID))
            continue;
        QStringList titles;
        for (const QString& key : preset.keys)
            titles << key.section(u'|', 0, 0);
        return titles;
    }
    return {};
}

// The key titled `title` on the first page of the profile built for `bundleID`.
KeypadButton keyOf(const QString& bundleID, const QString& title, const KeyboardLayout& layout)
{
    // The 8x6 grid holds 48 keys, more than the at most 12 a preset has (see tableOrder), so every
    // key lands on the first page.
    const std::optional<KeypadProfile> profile =
        ProfilePresets::makeProfile(bundleID, 8, 6, layout);
    if (profile) {
        for (const KeypadButton& key : profile->pages.first().buttons) {
            if (key.title == title)
                return key;
        }
    }
    // Without a profile, or without a key of that title, a default-constructed key comes back.
    return {};
}

// Stands for a translation of the app into another language.
class GermanTranslator : public QTranslator
{
public:
    // Overridden because no translation file is loaded, and without a file the base class reports
    // itself empty.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // Only the "Vostrel" context is translated. An empty result means no translation, so the
        // source text is used instead.
        if (qstrcmp(context, "Vostrel") != 0)
            return {};
        static const QHash<QByteArray, QString> words = {
            {"Main", u"Hauptseite"_s},
            {"Space", u"Leertaste"_s},
            {"Undo", u"Widerrufen"_s},
            {"Play/Pause", u"Wiedergabe/Pause"_s},
        };
        // Words missing from the table come back empty and so stay English, e.g. "Mark In".
        return words.value(sourceText);
    }
};

} // namespace

class TestProfilePresets : public QObject
{
    Q_OBJECT

    // The application folders of the installed-preset cases.
    QTemporaryDir m_apps;

private Q_SLOTS:
    // Points the application folders into the temporary directory before any test runs, so the
    // installed-preset tests see only the desktop entries they write themselves.
    void initTestCase()
    {
        QVERIFY(m_apps.isValid());
        // XDG_DATA_HOME stands for the user folder and XDG_DATA_DIRS for the system ones. Apps are
        // read from their "applications" subfolders.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_apps.filePath(u"user"_s)));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_apps.filePath(u"system"_s)));
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<QString>("preset");

        QTest::newRow("first entry") << u"com.microsoft.teams2"_s << u"Microsoft Teams"_s;
        QTest::newRow("second entry") << u"com.microsoft.teams"_s << u"Microsoft Teams"_s;
        QTest::newRow("trial") << u"com.apple.FinalCutTrial"_s << u"Final Cut Pro"_s;
        // The id equals a prefix string exactly, and that still counts as a prefix match.
        QTest::newRow("prefix equal to the id")
            << u"com.adobe.AfterEffects"_s << u"Adobe After Effects"_s;
        QTest::newRow("versioned by prefix")
            << u"com.adobe.PremierePro.24"_s << u"Adobe Premiere Pro"_s;
        QTest::newRow("exact spelling")
            << u"com.microsoft.Powerpoint"_s << u"Microsoft PowerPoint"_s;
        // Ids are compared with letter case: the table spells it Powerpoint, so PowerPoint finds
        // nothing. The same holds for prefixes and for the all-capitals row.
        QTest::newRow("letter case of an id") << u"com.microsoft.PowerPoint"_s << QString();
        QTest::newRow("letter case of a prefix") << u"com.adobe.premierepro.24"_s << QString();
        QTest::newRow("all capitals") << u"COM.APPLE.SAFARI"_s << QString();
        // An id that only extends an exact id does not match unless the preset also has a matching
        // prefix.
        QTest::newRow("longer id without prefixes") << u"com.apple.iWork.Keynote2"_s << QString();
        // A prefix must match in full, and this id is shorter than the Premiere Pro prefix.
        QTest::newRow("shorter id") << u"com.adobe.Premiere"_s << QString();
        QTest::newRow("unknown") << u"org.example.Editor"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void lookup()
    {
        QFETCH(QString, bundleID);
        QFETCH(QString, preset);
        const ProfilePresets::Preset* found = ProfilePresets::presetForBundleID(bundleID);
        QCOMPARE(found ? found->name : QString(), preset);
    }

    void lookupTriesEachPresetInFull_data()
    {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<QString>("preset");

        // An earlier preset's prefix wins over a later preset's exact id, and
        // an earlier exact id over a later prefix.
        QTest::newRow("earlier prefix, later id") << u"org.shared.app"_s << u"A"_s;
        QTest::newRow("earlier id, later prefix") << u"org.b.exact"_s << u"B"_s;
        QTest::newRow("later prefix") << u"org.b.other"_s << u"C"_s;
        QTest::newRow("empty never matches") << QString() << QString();
    }

    void lookupTriesEachPresetInFull()
    {
        QFETCH(QString, bundleID);
        QFETCH(QString, preset);
        using ProfilePresets::Preset;
        // Each Preset gives exact ids, prefixes, a flag, a name and key templates. Presets are
        // tried in table order, each in full (ids and prefixes), before the next one.
        // "org.shared.app" hits A's prefix before B's exact id, and "org.b.exact" hits B's id
        // before C's "org.b" prefix. C's empty prefix does not match an empty id.
        const QList<Preset> table = {
            Preset{{u"org.a"_s}, {u"org.shared"_s}, true, u"A"_s, {}},
            Preset{{u"org.b.exact"_s, u"org.shared.app"_s}, {}, true, u"B"_s, {}},
            Preset{{u"org.c"_s}, {u"org.b"_s, QString()}, true, u"C"_s, {}},
        };
        const Preset* found = ProfilePresets::presetForBundleID(bundleID, table);
        QCOMPARE(found ? found->name : QString(), preset);
    }

    // The built-in table must follow the order of the expected list, with 20 distinct ids and 232
    // key templates in all.
    void tableOrder()
    {
        QStringList names;
        QSet<QString> ids;
        qsizetype keyCount = 0;
        for (const ProfilePresets::Preset& preset : ProfilePresets::all()) {
            names << preset.name;
            ids.insert(preset.id());
            keyCount += preset.keyTemplates.size();
            // No preset has more than 12 keys, the size of the 4x3 grid used below.
            QVERIFY(preset.keyTemplates.size() <= 12);
        }
        QStringList expected;
        for (const ExpectedPreset& preset : expectedPresets())
            expected << QString::fromUtf8(preset.name);
        QCOMPARE(names, expected);
        QCOMPARE(ids.size(), 20);
        QCOMPARE(keyCount, 232);
    }

    void everyPresetBuildsItsKeys_data()
    {
        QTest::addColumn<int>("index");
        // One row per expected preset, named after it. The index pairs the expected entry with the
        // table entry at the same place.
        for (int i = 0; i < int(expectedPresets().size()); ++i)
            QTest::newRow(expectedPresets()[i].name) << i;
    }

    void everyPresetBuildsItsKeys()
    {
        QFETCH(int, index);
        const ExpectedPreset& expected = expectedPresets()[index];
        const ProfilePresets::Preset& preset = ProfilePresets::all().at(index);
        QCOMPARE(preset.name, QString::fromUtf8(expected.name));
        QCOMPARE(preset.bundleIDs, expected.bundleIDs);
        QCOMPARE(preset.prefixes, expected.prefixes);
        QCOMPARE(preset.offersRecentFolders, expected.offersRecentFolders);

        // A layout that types nothing makes every looked-up hotkey keep its fallback keycode, so
        // the keys can be matched against fixed strings.
        const FakeKeyboardLayout typesNothing;
        // A 4x3 grid holds 12 keys, enough for any preset, so exactly one page is expected.
        const std::optional<KeypadProfile> profile =
            ProfilePresets::makeProfile(preset.id(), 4, 3, typesNothing);
        QVERIFY(profile);
        QCOMPARE(profile->pages.size(), 1);
        const KeypadPage& page = profile->pages.first();
        // Positions run 0, 1, 2 and on, one per key, with no gaps.
        QCOMPARE(positions(page), range(expected.keys.size()));
        QStringList described;
        for (const KeypadButton& key : page.buttons) {
            described << describe(key);
            const auto* app = key.action.get<KeypadAction::OpenApp>();
            // Only keys that open an app carry an icon id, "app:" followed by the app's id. Every
            // other key has none.
            QCOMPARE(key.iconID, app ? std::optional(u"app:"_s + app->bundleID) : std::nullopt);
        }
        QCOMPARE(described, expected.keys);
    }

    void profileFromAPreset()
    {
        const std::optional<KeypadProfile> profile =
            ProfilePresets::makeProfile(u"com.apple.Safari"_s, 4, 3, FakeKeyboardLayout());
        QVERIFY(profile);
        QCOMPARE(profile->name, u"Safari"_s);
        QCOMPARE(profile->columns, qint64(4));
        QCOMPARE(profile->rows, qint64(3));
        QCOMPARE(profile->appBundleID, u"com.apple.Safari"_s);
        QCOMPARE(profile->pages.size(), 1);
        const KeypadPage& page = profile->pages.first();
        QCOMPARE(page.name, u"Main"_s);
        QVERIFY(!page.isFolder);
        QCOMPARE(positions(page), range(12));
        QCOMPARE(page.buttons.first().title, u"New Tab"_s);
        QCOMPARE(page.buttons.last().title, u"Sidebar"_s);

        // The profile, its page and its twelve keys make 14 ids. The set drops duplicates, and
        // removing the null id keeps an unset id from being counted, so a size of 14 means every
        // id is set and distinct.
        QSet<QUuid> ids = {profile->id, page.id};
        for (const KeypadButton& key : page.buttons) {
            QVERIFY(!key.longPressAction);
            QVERIFY(!key.toggledFace);
            QVERIFY(!key.fillsKey);
            ids.insert(key.id);
        }
        ids.remove(QUuid());
        QCOMPARE(ids.size(), 14);

        // A second build from the same preset gets fresh ids, so two profiles never share them.
        const std::optional<KeypadProfile> again =
            ProfilePresets::makeProfile(u"com.apple.Safari"_s, 4, 3, FakeKeyboardLayout());
        QVERIFY(again->id != profile->id);
        QVERIFY(again->pages.first().buttons.first().id != page.buttons.first().id);
    }

    void keysBeyondTheGridMoveToFurtherPages_data()
    {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<qint64>("columns");
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<QStringList>("pageNames");
        QTest::addColumn<QList<qint64>>("pageSizes");

        // Keynote has 12 keys. A 3x2 grid holds 6 per page, which gives two full pages, and 2x2
        // gives three pages of 4. Pages after the first are named "Main 2", "Main 3".
        QTest::newRow("Keynote 3x2") << u"com.apple.iWork.Keynote"_s << qint64(3) << qint64(2)
                                     << QStringList{u"Main"_s, u"Main 2"_s} << QList<qint64>{6, 6};
        QTest::newRow("Keynote 2x2")
            << u"com.apple.iWork.Keynote"_s << qint64(2) << qint64(2)
            << QStringList{u"Main"_s, u"Main 2"_s, u"Main 3"_s} << QList<qint64>{4, 4, 4};
        // Music has 11 keys: 5x2 puts 10 on the first page and 1 on the second.
        QTest::newRow("Music 5x2") << u"com.apple.Music"_s << qint64(5) << qint64(2)
                                   << QStringList{u"Main"_s, u"Main 2"_s} << QList<qint64>{10, 1};
        // Teams has 9 keys, fewer than the 12 places of 4x3, so it needs one page only.
        QTest::newRow("Teams fits 4x3") << u"com.microsoft.teams"_s << qint64(4) << qint64(3)
                                        << QStringList{u"Main"_s} << QList<qint64>{9};
    }

    void keysBeyondTheGridMoveToFurtherPages()
    {
        QFETCH(QString, bundleID);
        QFETCH(qint64, columns);
        QFETCH(qint64, rows);
        QFETCH(QStringList, pageNames);
        QFETCH(QList<qint64>, pageSizes);

        const FakeKeyboardLayout layout;
        const std::optional<KeypadProfile> profile =
            ProfilePresets::makeProfile(bundleID, columns, rows, layout);
        QVERIFY(profile);
        QStringList names;
        QStringList allTitles;
        for (qsizetype i = 0; i < profile->pages.size(); ++i) {
            const KeypadPage& page = profile->pages.at(i);
            names << page.name;
            QVERIFY(!page.isFolder);
            // Positions restart at 0 on every page.
            QCOMPARE(positions(page), range(pageSizes.value(i)));
            allTitles << titles(page);
        }
        QCOMPARE(names, pageNames);

        // The keys keep the order the preset is meant to have across the pages.
        QCOMPARE(allTitles, expectedTitles(bundleID));
    }

    void appKeyOpensTheAppOfTheProfile_data()
    {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<QString>("title");

        // The app key's title is a short app name and can differ from the preset name, e.g.
        // "Acrobat" for the Adobe Acrobat preset.
        QTest::newRow("second id") << u"com.microsoft.teams"_s << u"Microsoft Teams"_s;
        QTest::newRow("reader") << u"com.adobe.Reader"_s << u"Acrobat"_s;
        QTest::newRow("insiders") << u"com.microsoft.VSCodeInsiders"_s << u"VS Code"_s;
        QTest::newRow("by prefix") << u"com.adobe.PremierePro.24"_s << u"Premiere Pro"_s;
    }

    void appKeyOpensTheAppOfTheProfile()
    {
        QFETCH(QString, bundleID);
        QFETCH(QString, title);
        const std::optional<KeypadProfile> profile =
            ProfilePresets::makeProfile(bundleID, 4, 3, FakeKeyboardLayout());
        QVERIFY(profile);
        // The profile and its app key keep the id that was asked for, even when it is the preset's
        // second id or a prefix match.
        QCOMPARE(profile->appBundleID, bundleID);
        const KeypadButton& appKey = profile->pages.first().buttons.first();
        QCOMPARE(appKey.title, title);
        QCOMPARE(appKey.action, KeypadAction(KeypadAction::OpenApp{bundleID, title}));
        QCOMPARE(appKey.iconID, u"app:"_s + bundleID);
        QVERIFY(!appKey.symbolName);
        QVERIFY(!appKey.tint);
    }

    void noPresetNoProfile()
    {
        const FakeKeyboardLayout layout;
        QVERIFY(!ProfilePresets::makeProfile(u"org.example.Editor"_s, 4, 3, layout));
        QVERIFY(!ProfilePresets::makeProfile(QString(), 4, 3, layout));
        // With no preset, the layout is never consulted at all.
        QVERIFY(layout.lookups.isEmpty());
    }

    void hotkeys_data()
    {
        QTest::addColumn<QString>("keyText");
        QTest::addColumn<qint64>("modifiers");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<QStringList>("lookups");

        // The modifiers as plain integers, so they fit the qint64 data column.
        const qint64 cmd = Modifiers::command;
        const qint64 shift = Modifiers::shift;
        const qint64 opt = Modifiers::option;
        const qint64 ctrl = Modifiers::control;
        // The layout types z with key 16 and "[" with key 30; nothing else.
        QTest::newRow("letter on the layout")
            << u"Z"_s << cmd << 6 << u"⌘Z"_s << 16 << QStringList{u"Z"_s};
        // N is not on the layout, so the fallback 45 stays, but the lookup still happens.
        QTest::newRow("letter not on the layout")
            << u"N"_s << (shift | cmd) << 45 << u"⇧⌘N"_s << 45 << QStringList{u"N"_s};
        // The layout types "[" on key 30, which replaces the fallback 33.
        QTest::newRow("punctuation on the layout")
            << u"["_s << cmd << 33 << u"⌘["_s << 30 << QStringList{u"["_s};
        // The glyphs always come in control, option, shift, command order.
        QTest::newRow("glyph order") << u"P"_s << (cmd | shift | opt | ctrl) << 35 << u"⌃⌥⇧⌘P"_s
                                     << 35 << QStringList{u"P"_s};
        QTest::newRow("digit with control and shift")
            << u"4"_s << (ctrl | shift) << 21 << u"⌃⇧4"_s << 21 << QStringList{u"4"_s};
        // Arrows, function keys and non-ASCII letters keep their fallback without a lookup, even
        // though this layout has é on key 1.
        QTest::newRow("arrow never looked up")
            << u"←"_s << qint64(0) << 123 << u"←"_s << 123 << QStringList();
        QTest::newRow("function key never looked up")
            << u"F3"_s << shift << 99 << u"⇧F3"_s << 99 << QStringList();
        QTest::newRow("non-ASCII letter never looked up")
            << u"é"_s << qint64(0) << 19 << u"é"_s << 19 << QStringList();
    }

    void hotkeys()
    {
        QFETCH(QString, keyText);
        QFETCH(qint64, modifiers);
        QFETCH(int, fallback);
        QFETCH(QString, display);
        QFETCH(int, keyCode);
        QFETCH(QStringList, lookups);

        // The Z row shows that the lookup is recorded as "Z", the key text as given, yet it still
        // finds the key of "z".
        const FakeKeyboardLayout layout{{u"z"_s, 16}, {u"["_s, 30}, {u"é"_s, 1}};
        const KeypadHotkey hotkey =
            ProfilePresets::makeHotkey(keyText, Modifiers(modifiers), quint16(fallback), layout);
        QCOMPARE(hotkey.display, display);
        QCOMPARE(int(hotkey.keyCode), keyCode);
        QCOMPARE(hotkey.modifiers, Modifiers(modifiers));
        // The lookups are recorded in order, so this checks both which characters were asked for
        // and how many times.
        QCOMPARE(layout.lookups, lookups);
    }

    void spaceBarKeys_data()
    {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<QString>("title");

        QTest::newRow("Final Cut Pro") << u"com.apple.FinalCut"_s << u"Play/Pause"_s;
        QTest::newRow("Premiere Pro") << u"com.adobe.PremierePro"_s << u"Play/Pause"_s;
        QTest::newRow("After Effects") << u"com.adobe.AfterEffects"_s << u"Preview"_s;
    }

    void spaceBarKeys()
    {
        QFETCH(QString, bundleID);
        QFETCH(QString, title);
        // Even a layout that would type the word's first letter is not asked.
        const FakeKeyboardLayout layout{{u"s"_s, 1}};
        // Space keys always use keycode 49 and no modifiers, and the word itself is never looked
        // up.
        const KeypadHotkey hotkey = hotkeyOf(keyOf(bundleID, title, layout));
        QCOMPARE(hotkey.display, u"Space"_s);
        QCOMPARE(int(hotkey.keyCode), 49);
        QVERIFY(hotkey.modifiers.isEmpty());
        QVERIFY(!layout.lookups.contains(u"Space"_s));
    }

    void shortcutsFollowTheKeyboardLayout_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("keyCode");

        // Real xkb layouts: Undo lands on key 6 on us and key 16 on de, where Y and Z swap places.
        QTest::newRow("us Undo") << u"us"_s << u"com.apple.iWork.Keynote"_s << u"Undo"_s << 6;
        QTest::newRow("de Undo") << u"de"_s << u"com.apple.iWork.Keynote"_s << u"Undo"_s << 16;
        // Key 12 is the key that types "a" on the French layout.
        QTest::newRow("fr Direct Selection")
            << u"fr"_s << u"com.adobe.InDesign"_s << u"Direct Selection"_s << 12;
        QTest::newRow("fr Fit Page") << u"fr"_s << u"com.adobe.InDesign"_s << u"Fit Page"_s
                                     << 29; // no key types 0 unshifted: the fallback
        QTest::newRow("de Back") << u"de"_s << u"com.apple.Safari"_s << u"Back"_s
                                 << 33; // "[" needs AltGr: the fallback
        QTest::newRow("de Before/After")
            << u"de"_s << u"com.adobe.LightroomClassicCC7"_s << u"Before/After"_s << 42;
        QTest::newRow("de Comment") << u"de"_s << u"com.apple.dt.Xcode"_s << u"Comment"_s << 44;
        QTest::newRow("fr Today's Date")
            << u"fr"_s << u"com.microsoft.Excel"_s << u"Today's Date"_s << 43;
        QTest::newRow("fr Previous Page")
            << u"fr"_s << u"com.adobe.Acrobat.Pro"_s << u"Previous Page"_s << 123;
    }

    void shortcutsFollowTheKeyboardLayout()
    {
        QFETCH(QString, layout);
        QFETCH(QString, bundleID);
        QFETCH(QString, title);
        QFETCH(int, keyCode);
        // Compiles the named keymap without any display.
        const auto keyboard = XkbKeyboardLayout::fromNames(layout);
        QVERIFY(keyboard);
        QCOMPARE(int(hotkeyOf(keyOf(bundleID, title, *keyboard)).keyCode), keyCode);
    }

    void titlesAreTranslated()
    {
        GermanTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // The guard removes the translator even when a check returns early, so later tests see
        // English titles.
        const auto cleanup = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });

        const std::optional<KeypadProfile> profile =
            ProfilePresets::makeProfile(u"com.adobe.PremierePro"_s, 2, 3, FakeKeyboardLayout());
        QVERIFY(profile);
        // The profile keeps the untranslated preset name. The page names are translated, and the
        // second page appends " 2" to the translated name.
        QCOMPARE(profile->name, u"Adobe Premiere Pro"_s);
        QCOMPARE(profile->pages.size(), 2);
        QCOMPARE(profile->pages.at(0).name, u"Hauptseite"_s);
        QCOMPARE(profile->pages.at(1).name, u"Hauptseite 2"_s);
        const KeypadButton& appKey = profile->pages.at(0).buttons.at(0);
        const KeypadButton& playPause = profile->pages.at(0).buttons.at(1);
        QCOMPARE(appKey.title, u"Premiere Pro"_s);
        QCOMPARE(playPause.title, u"Wiedergabe/Pause"_s);
        // The hotkey's display text is translated, while its keycode stays 49.
        QCOMPARE(hotkeyOf(playPause).display, u"Leertaste"_s);
        QCOMPARE(int(hotkeyOf(playPause).keyCode), 49);
        // A title with no translation stays English.
        QCOMPARE(profile->pages.at(0).buttons.at(2).title, u"Mark In"_s);
    }

    // Installed apps as desktop entries: in the user's application folder,
    // which is listed first, and in a system one.
    void installedPresets_data()
    {
        // Each row lists app ids installed as desktop entries in the user and system folders, and
        // the expected "preset name=found id" pairs, in order.
        QTest::addColumn<QStringList>("userApps");
        QTest::addColumn<QStringList>("systemApps");
        QTest::addColumn<QStringList>("found");

        QTest::newRow("nothing") << QStringList() << QStringList() << QStringList();
        QTest::newRow("trial") << QStringList() << QStringList{u"com.apple.FinalCutTrial"_s}
                               << QStringList{u"Final Cut Pro=com.apple.FinalCutTrial"_s};
        // Both Teams ids are installed, and teams2, the id listed first in the preset, is the one
        // reported.
        QTest::newRow("first id wins")
            << QStringList() << QStringList{u"com.microsoft.teams"_s, u"com.microsoft.teams2"_s}
            << QStringList{u"Microsoft Teams=com.microsoft.teams2"_s};
        QTest::newRow("second id") << QStringList{u"com.adobe.Reader"_s} << QStringList()
                                   << QStringList{u"Adobe Acrobat=com.adobe.Reader"_s};
        // An exact id of the preset beats a prefix match, even when the prefix match sits in the
        // user folder, which is listed first.
        QTest::newRow("an id before a prefix listed earlier")
            << QStringList{u"com.adobe.PremierePro.2023"_s}
            << QStringList{u"com.adobe.PremierePro"_s}
            << QStringList{u"Adobe Premiere Pro=com.adobe.PremierePro"_s};
        // Results follow the order of the preset table, Safari before Premiere Pro, and apps
        // without a preset are ignored.
        QTest::newRow("by prefix, in table order")
            << QStringList()
            << QStringList{u"com.adobe.PremierePro.2024"_s, u"com.apple.Safari"_s,
                           u"org.example.Editor"_s}
            << QStringList{u"Safari=com.apple.Safari"_s,
                           u"Adobe Premiere Pro=com.adobe.PremierePro.2024"_s};
        // Two ids match the same prefix, and the one in the user folder, listed first, wins.
        QTest::newRow("first listed prefix wins")
            << QStringList{u"com.adobe.AfterEffects.3"_s}
            << QStringList{u"com.adobe.AfterEffects.2"_s}
            << QStringList{u"Adobe After Effects=com.adobe.AfterEffects.3"_s};
        // Nothing here matches a preset by exact id or by prefix, so the result is empty.
        QTest::newRow("letter case counts")
            << QStringList{u"com.apple.safari"_s}
            << QStringList{u"com.microsoft.PowerPoint"_s, u"com.apple.iWork.Keynote.beta"_s,
                           u"com.adobe.Illustrator"_s}
            << QStringList();
    }

    void installedPresets()
    {
        QFETCH(QStringList, userApps);
        QFETCH(QStringList, systemApps);
        QFETCH(QStringList, found);

        // GIO reads the application folders once per process and then follows
        // them through file monitors: every row refills the same two folders
        // and waits until a marker entry of its own shows in both.
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        // The marker id differs for each row, via a hash of the data tag, so a row can't be
        // satisfied by entries left from the previous row.
        const QString marker = u"org.example.Marker"_s + QString::number(qHash(row));
        const auto fill = [&](const QString& folder, QStringList ids) {
            QDir applications(m_apps.filePath(folder + u"/applications"_s));
            // Clears what the previous row wrote. removeRecursively also returns true when the
            // folder does not exist yet.
            QVERIFY(applications.removeRecursively());
            QVERIFY(applications.mkpath(u"."_s));
            // ids is taken by value, so adding the marker leaves the row's data untouched. The
            // folder name is appended, giving one marker per folder.
            ids << marker + folder;
            for (const QString& id : std::as_const(ids)) {
                QFile entry(applications.filePath(id + u".desktop"_s));
                QVERIFY(entry.open(QIODevice::WriteOnly));
                // A minimal entry whose Name is the id and whose Exec runs true.
                entry.write("[Desktop Entry]\nType=Application\nName=" + id.toUtf8() +
                            "\nExec=true\n");
            }
        };
        fill(u"user"_s, userApps);
        fill(u"system"_s, systemApps);
        const LinuxWorkspace workspace;
        // Once both markers resolve, the monitors have picked up this row's folders.
        QTRY_VERIFY(workspace.applicationPath(marker + u"user"_s) &&
                    workspace.applicationPath(marker + u"system"_s));

        QStringList pairs;
        for (const ProfilePresets::InstalledPreset& p : ProfilePresets::installedPresets(workspace))
            pairs << p.preset->name + u'=' + p.bundleID;
        QCOMPARE(pairs, found);
    }

    // The listing of all apps is taken once per call, even when the
    // workspace knows every preset's app by its id.
    void installedPresetsListTheAppsOnce()
    {
        // Every preset's first id is installed, so all 20 presets are found, with the app listing
        // taken a single time.
        FakeWorkspace workspace;
        for (const ExpectedPreset& preset : expectedPresets())
            workspace.installed.insert(preset.bundleIDs.first(), u"/apps/x.desktop"_s);
        QCOMPARE(ProfilePresets::installedPresets(workspace).size(), 20);
        QCOMPARE(workspace.listings, 1);
    }

    void installedPresetsAskInIdOrder()
    {
        FakeWorkspace workspace;
        workspace.installed.insert(u"com.apple.FinalCutTrial"_s, u"/apps/trial.desktop"_s);
        const QList<ProfilePresets::InstalledPreset> found =
            ProfilePresets::installedPresets(workspace);
        QCOMPARE(found.size(), 1);
        // Only the trial id is installed, and the preset is still found through it.
        QCOMPARE(found.first().preset, ProfilePresets::presetForBundleID(u"com.apple.FinalCut"_s));
        const qsizetype full = workspace.pathRequests.indexOf(u"com.apple.FinalCut"_s);
        QVERIFY(full >= 0);
        // The trial id is asked for right after the full Final Cut id, so a preset's ids are tried
        // in the order it lists them.
        QCOMPARE(workspace.pathRequests.at(full + 1), u"com.apple.FinalCutTrial"_s);
    }
};

// No QGuiApplication is needed; a core application is enough for translators and the workspace.
QTEST_GUILESS_MAIN(TestProfilePresets)
#include "TestProfilePresets.moc"
