/*
 * Checks KeypadAction: its JSON form, an object whose single key names the case and holds the
 * payload, read by decodeDocument and written compactly by encodeDocument. It also checks the
 * exact messages and paths of decoding failures, equality and hashing, the capabilities an action
 * needs, macro expansion and the nesting limit, modifier bit sets and their glyphs, and the
 * catalogue of titles, raw strings and symbol names. decode, encode and decodeError wrap the
 * document calls. macro builds nested actions in code, and nestedMacros builds them as JSON text.
 */
#include "model/KeypadAction.h"

#include <QTest>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

// Fixed ids let separately built macros and headers compare equal when their other fields match.
const QUuid stepA = QUuid::fromString(u"11111111-1111-1111-1111-111111111111"_s);
const QUuid stepB = QUuid::fromString(u"22222222-2222-2222-2222-222222222222"_s);

KeypadAction decode(const QByteArray& bytes)
{
    return decodeDocument<KeypadAction>(bytes);
}

QByteArray encode(const KeypadAction& action)
{
    return encodeDocument(action, JsonFormat::compact);
}

QString decodeError(const QByteArray& bytes)
{
    // Returns the DecodingError message, or an empty string when decoding succeeds.
    try {
        decode(bytes);
    } catch (const DecodingError& e) {
        return e.message();
    }
    return QString();
}

KeypadAction macro(QList<KeypadAction> actions)
{
    KeypadAction::Macro m;
    for (qsizetype i = 0; i < actions.size(); ++i)
        m.steps.append(MacroStep{QUuid::createUuid(), actions[i], 0});
    return m;
}

// A chain of `depth` macros, the innermost holding one media step.
QByteArray nestedMacros(int depth)
{
    // Depth 0 is the bare media action. Each pass wraps the text so far as the action of a macro's
    // only step, so depth n holds n macros around one media step.
    QByteArray json = R"({"media":{"_0":"playPause"}})";
    for (int i = 0; i < depth; ++i) {
        json = R"({"macro":{"_0":[{"id":"11111111-1111-1111-1111-111111111111","action":)" + json +
               R"(,"delay":0}]}})";
    }
    return json;
}

} // namespace

// Lets KeypadAction be a column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(KeypadAction)

class TestKeypadAction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every case in its canonical compact form reads and writes back unchanged.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        const auto row = [](const char* name, const char* json, KeypadActionKind kind) {
            // The kind is stored as int; roundTrip compares it the same way.
            QTest::newRow(name) << QByteArray(json) << int(kind);
        };
        // Keys inside each row are in sorted order (for example "bookmark" before "path", and
        // "action", "delay", "id"), which encode must reproduce byte for byte.
        row("openApp", R"({"openApp":{"bundleID":"org.gnome.TextEditor","name":"Text Editor"}})",
            KeypadActionKind::openApp);
        row("openURL", "{\"openURL\":{\"_0\":\"https://example.org\"}}", KeypadActionKind::openURL);
        row("openFile", R"({"openFile":{"path":"/tmp/a.txt"}})", KeypadActionKind::openFile);
        row("openFile bookmark", R"({"openFile":{"bookmark":"AAEC","path":"/tmp/a.txt"}})",
            KeypadActionKind::openFile);
        row("runShortcut", R"({"runShortcut":{"name":"Backup"}})", KeypadActionKind::runShortcut);
        row("hotkey", R"({"hotkey":{"_0":{"display":"⇧⌘S","keyCode":1,"modifiers":3}}})",
            KeypadActionKind::hotkey);
        // Modifier bit 32 has no glyph, yet it survives the round trip.
        row("hotkey unknown bits",
            R"({"hotkey":{"_0":{"display":"X","keyCode":7,"modifiers":32}}})",
            KeypadActionKind::hotkey);
        row("typeText", R"({"typeText":{"_0":"hello"}})", KeypadActionKind::typeText);
        row("media", R"({"media":{"_0":"volumeUp"}})", KeypadActionKind::media);
        row("system", R"({"system":{"_0":"lockScreen"}})", KeypadActionKind::system);
        // A fractional delay of 0.5 is kept.
        row("macro",
            R"({"macro":{"_0":[{"action":{"media":{"_0":"volumeUp"}},"delay":0.5,"id":"11111111-1111-1111-1111-111111111111"}]}})",
            KeypadActionKind::macro);
        row("empty macro", R"({"macro":{"_0":[]}})", KeypadActionKind::macro);
        row("goToPage", R"({"goToPage":{"_0":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}})",
            KeypadActionKind::goToPage);
        row("openFolder", R"({"openFolder":{"_0":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}})",
            KeypadActionKind::openFolder);
        row("appleScript", R"({"appleScript":{"_0":"beep"}})", KeypadActionKind::appleScript);
        row("shellCommand", R"({"shellCommand":{"_0":"ls -l"}})", KeypadActionKind::shellCommand);
        // The method is written upper-case, and the url is kept exactly as given.
        row("webRequest",
            R"({"webRequest":{"_0":{"body":"{}","headers":[{"id":"11111111-1111-1111-1111-111111111111","name":"Accept","value":"application/json"}],"method":"PATCH","url":"127.0.0.1:8080/x"}}})",
            KeypadActionKind::webRequest);
        row("recentFolder", R"({"recentFolder":{"index":0,"revealFile":false}})",
            KeypadActionKind::recentFolder);
    }

    void roundTrip()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        const KeypadAction action = decode(json);
        QCOMPARE(int(action.kind()), kind);
        // The action writes back exactly as read: compact, with no extra members.
        QCOMPARE(encode(action), json);
        // Decoding the written bytes gives an equal action.
        QCOMPARE(decode(encode(action)), action);
    }

    void decodingFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        // This message covers any object without exactly one known case: empty, only unknown keys,
        // or two known cases. Unknown keys beside one known case are ignored, as
        // extraMembersAreIgnoredAndDropped shows.
        const QString oneKey = u"Invalid number of keys found, expected one."_s;
        QTest::newRow("empty object") << QByteArray("{}") << oneKey;
        QTest::newRow("unknown case only") << QByteArray(R"({"launch":{}})") << oneKey;
        QTest::newRow("two cases")
            << QByteArray(R"({"openURL":{"_0":"a"},"typeText":{"_0":"b"}})") << oneKey;
        // The payload must be an object even when it holds a single value.
        QTest::newRow("payload not an object")
            << QByteArray(R"({"media":"playPause"})") << u"media: expected an object"_s;
        // Raw strings are matched case-sensitively.
        QTest::newRow("raw string case-sensitive")
            << QByteArray(R"({"media":{"_0":"PlayPause"}})")
            << u"media._0: \"PlayPause\" is not an accepted value"_s;
        QTest::newRow("missing payload member") << QByteArray(R"({"openApp":{"bundleID":"a"}})")
                                                << u"openApp.name: required member is missing"_s;
        // A null member has its own message, distinct from a missing one.
        QTest::newRow("null payload member") << QByteArray(R"({"typeText":{"_0":null}})")
                                             << u"typeText._0: required member is null"_s;
        // 70000 is outside keyCode's range and is refused, not truncated.
        QTest::newRow("key code too large")
            << QByteArray(R"({"hotkey":{"_0":{"display":"","keyCode":70000,"modifiers":0}}})")
            << u"hotkey._0.keyCode: number does not fit the member's range"_s;
        QTest::newRow("modifiers fractional")
            << QByteArray(R"({"hotkey":{"_0":{"display":"","keyCode":1,"modifiers":1.5}}})")
            << u"hotkey._0.modifiers: expected a whole number"_s;
        QTest::newRow("revealFile not bool")
            << QByteArray(R"({"recentFolder":{"index":0,"revealFile":0}})")
            << u"recentFolder.revealFile: expected true or false"_s;
        // A single "A" is not valid base64.
        QTest::newRow("bad bookmark") << QByteArray(R"({"openFile":{"path":"/a","bookmark":"A"}})")
                                      << u"openFile.bookmark: not valid base64 data"_s;
        // Braces around a UUID are refused.
        QTest::newRow("bad page id")
            << QByteArray(R"({"goToPage":{"_0":"{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"}})")
            << u"goToPage._0: not a valid UUID string"_s;
        // Method raw strings are upper-case; "get" is refused.
        QTest::newRow("bad method")
            << QByteArray(
                   R"({"webRequest":{"_0":{"body":"","headers":[],"method":"get","url":""}}})")
            << u"webRequest._0.method: \"get\" is not an accepted value"_s;
        // The path runs from the macro's array "_0", through step [0] and its action, down to the
        // inner case member.
        QTest::newRow("failure inside macro step")
            << QByteArray(
                   R"({"macro":{"_0":[{"id":"11111111-1111-1111-1111-111111111111","action":{"media":{"_0":"x"}},"delay":0}]}})")
            << u"macro._0[0].action.media._0: \"x\" is not an accepted value"_s;
        // A delay must be a JSON number; a numeric string is refused.
        QTest::newRow("delay as string")
            << QByteArray(
                   R"({"macro":{"_0":[{"id":"11111111-1111-1111-1111-111111111111","action":{"media":{"_0":"playPause"}},"delay":"1"}]}})")
            << u"macro._0[0].delay: expected a number"_s;
    }

    void decodingFailures()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        // The whole message is compared, path included.
        QCOMPARE(decodeError(json), error);
    }

    void extraMembersAreIgnoredAndDropped()
    {
        // An extra payload member and an unknown top-level key are both ignored on reading.
        const KeypadAction a =
            decode(R"({"media":{"_0":"playPause","extra":1},"comment":"not a case"})");
        QCOMPARE(a, KeypadAction(KeypadAction::Media{MediaCommand::playPause}));
        // Ignored members are not written back.
        QCOMPARE(encode(a), QByteArray(R"({"media":{"_0":"playPause"}})"));

        const KeypadAction f = decode(R"({"openFile":{"path":"/x","bookmark":null}})");
        // A null bookmark reads as absent and is omitted when written.
        QCOMPARE(f.get<KeypadAction::OpenFile>()->bookmark, std::nullopt);
        QCOMPARE(encode(f), QByteArray(R"({"openFile":{"path":"/x"}})"));
    }

    void macroNestingIsBounded()
    {
        const KeypadAction deepest = decode(nestedMacros(KeypadAction::maxMacroNesting));
        // maxMacroNesting macros are accepted; the expansion has one entry per macro plus the
        // media step.
        QCOMPARE(deepest.expanded().size(), KeypadAction::maxMacroNesting + 1);
        QCOMPARE(decode(encode(deepest)), deepest);

        // One level more is refused, and the message states the limit as 32.
        const QString error = decodeError(nestedMacros(KeypadAction::maxMacroNesting + 1));
        QVERIFY2(error.contains(u"nested deeper than 32 levels"_s), qPrintable(error));
        // Far deeper documents fail the same way instead of exhausting the stack.
        QVERIFY(!decodeError(nestedMacros(400)).isEmpty());
    }

    void equalityAndHash_data()
    {
        QTest::addColumn<KeypadAction>("a");
        QTest::addColumn<KeypadAction>("b");
        QTest::addColumn<bool>("equal");

        const KeypadAction up = KeypadAction::Media{MediaCommand::volumeUp};
        QTest::newRow("same media")
            << up << KeypadAction(KeypadAction::Media{MediaCommand::volumeUp}) << true;
        QTest::newRow("other media")
            << up << KeypadAction(KeypadAction::Media{MediaCommand::volumeDown}) << false;
        // The same text under a different case is unequal.
        QTest::newRow("same text, other case")
            << KeypadAction(KeypadAction::AppleScript{u"x"_s})
            << KeypadAction(KeypadAction::ShellCommand{u"x"_s}) << false;
        // An absent bookmark differs from an empty one.
        QTest::newRow("bookmark absent vs present")
            << KeypadAction(KeypadAction::OpenFile{u"/a"_s, std::nullopt})
            << KeypadAction(KeypadAction::OpenFile{u"/a"_s, QByteArray()}) << false;
        QTest::newRow("step ids differ")
            << KeypadAction(KeypadAction::Macro{{MacroStep{stepA, up, 1}}})
            << KeypadAction(KeypadAction::Macro{{MacroStep{stepB, up, 1}}}) << false;
        // 0.0 and -0.0 delays compare equal and must hash alike.
        QTest::newRow("delay zero and negative zero")
            << KeypadAction(KeypadAction::Macro{{MacroStep{stepA, up, 0.0}}})
            << KeypadAction(KeypadAction::Macro{{MacroStep{stepA, up, -0.0}}}) << true;
        // Unknown modifier bits take part in equality.
        QTest::newRow("modifiers unknown bits")
            << KeypadAction(KeypadAction::Hotkey{{1, KeypadHotkey::Modifiers(1), u"⌘S"_s}})
            << KeypadAction(KeypadAction::Hotkey{{1, KeypadHotkey::Modifiers(33), u"⌘S"_s}})
            << false;
        // Header ids take part in equality.
        QTest::newRow("header ids differ")
            << KeypadAction(KeypadAction::Request{
                   {u"u"_s, WebRequest::Method::get, {{stepA, u"A"_s, u"1"_s}}, {}}})
            << KeypadAction(KeypadAction::Request{
                   {u"u"_s, WebRequest::Method::get, {{stepB, u"A"_s, u"1"_s}}, {}}})
            << false;
        QTest::newRow("recent folder reveal")
            << KeypadAction(KeypadAction::RecentFolder{0, false})
            << KeypadAction(KeypadAction::RecentFolder{0, true}) << false;
    }

    void equalityAndHash()
    {
        QFETCH(KeypadAction, a);
        QFETCH(KeypadAction, b);
        QFETCH(bool, equal);
        // operator== and isEqual must agree.
        QCOMPARE(a == b, equal);
        QCOMPARE(a.isEqual(b), equal);
        if (equal)
            QCOMPARE(qHash(a, 7), qHash(b, 7));
        else
            QVERIFY(qHash(a, 7) != qHash(b, 7));
    }

    void nanDelayEqualsNothing()
    {
        const auto make = [] {
            return KeypadAction(KeypadAction::Macro{
                {MacroStep{stepA, KeypadAction::Media{MediaCommand::playPause}, qQNaN()}}});
        };
        // NaN never equals itself, so an action with a NaN delay is unequal to an identical copy.
        QVERIFY(make() != make());
        // Encoding refuses the non-finite delay with EncodingError.
        QVERIFY_THROWS_EXCEPTION(EncodingError, encode(make()));
    }

    void requiredCapabilities_data()
    {
        QTest::addColumn<KeypadAction>("action");
        QTest::addColumn<bool>("postEvents");
        QTest::addColumn<bool>("shell");

        const KeypadAction hotkey = KeypadAction::Hotkey{{1, {}, u"S"_s}};
        const KeypadAction shell = KeypadAction::ShellCommand{u"ls"_s};
        const KeypadAction sleep = KeypadAction::System{SystemCommand::sleepDisplay};
        // Hotkeys, typed text, lockScreen and showDesktop need postEvents. sleepDisplay,
        // appleScript and shellCommand need shell. The other rows need neither.
        QTest::newRow("hotkey") << hotkey << true << false;
        QTest::newRow("typeText") << KeypadAction(KeypadAction::TypeText{u"x"_s}) << true << false;
        QTest::newRow("lockScreen")
            << KeypadAction(KeypadAction::System{SystemCommand::lockScreen}) << true << false;
        QTest::newRow("showDesktop")
            << KeypadAction(KeypadAction::System{SystemCommand::showDesktop}) << true << false;
        QTest::newRow("sleepDisplay") << sleep << false << true;
        QTest::newRow("screenshot")
            << KeypadAction(KeypadAction::System{SystemCommand::screenshot}) << false << false;
        QTest::newRow("missionControl")
            << KeypadAction(KeypadAction::System{SystemCommand::missionControl}) << false << false;
        QTest::newRow("toggleMicrophone")
            << KeypadAction(KeypadAction::System{SystemCommand::toggleMicrophone}) << false
            << false;
        QTest::newRow("appleScript")
            << KeypadAction(KeypadAction::AppleScript{u"x"_s}) << false << true;
        QTest::newRow("shellCommand") << shell << false << true;
        QTest::newRow("media playPause")
            << KeypadAction(KeypadAction::Media{MediaCommand::playPause}) << false << false;
        QTest::newRow("media volumeUp")
            << KeypadAction(KeypadAction::Media{MediaCommand::volumeUp}) << false << false;
        QTest::newRow("webRequest") << KeypadAction(KeypadAction::Request{}) << false << false;
        QTest::newRow("empty macro") << macro({}) << false << false;
        // A macro needs the union of its steps' capabilities, including steps inside nested
        // macros.
        QTest::newRow("macro hotkey + shell") << macro({hotkey, shell}) << true << true;
        QTest::newRow("macro in macro with sleep") << macro({macro({sleep})}) << false << true;
    }

    void requiredCapabilities()
    {
        QFETCH(KeypadAction, action);
        QFETCH(bool, postEvents);
        QFETCH(bool, shell);
        const KeypadCapabilities caps = action.requiredCapabilities();
        QCOMPARE(caps.contains(KeypadCapability::postEvents), postEvents);
        QCOMPARE(caps.contains(KeypadCapability::shell), shell);
        // The size check proves no third capability is reported.
        QCOMPARE(caps.size(), int(postEvents) + int(shell));
    }

    void expansionIsPreOrder()
    {
        const KeypadAction a = KeypadAction::TypeText{u"A"_s};
        const KeypadAction b = KeypadAction::TypeText{u"B"_s};
        const KeypadAction c = KeypadAction::TypeText{u"C"_s};
        const KeypadAction n = macro({b});
        const KeypadAction m = macro({a, n, c});
        // Pre-order: the action itself first, then each step in turn, with a nested macro's steps
        // coming before the next step of its parent.
        QCOMPARE(m.expanded(), (QList<KeypadAction>{m, a, n, b, c}));
        QCOMPARE(a.expanded(), QList<KeypadAction>{a});
        // An empty macro expands to just itself.
        QCOMPARE(macro({}).expanded().size(), 1);
    }

    void glyphs_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<QString>("glyphs");
        QTest::newRow("none") << qint64(0) << QString();
        // Glyphs come in the fixed order ⌃⌥⇧⌘fn whatever the bit order. The 17 row shows bit 16 is
        // fn.
        QTest::newRow("command shift") << qint64(3) << u"⇧⌘"_s;
        QTest::newRow("four") << qint64(15) << u"⌃⌥⇧⌘"_s;
        QTest::newRow("command fn") << qint64(17) << u"⌘fn"_s;
        QTest::newRow("all five") << qint64(31) << u"⌃⌥⇧⌘fn"_s;
        // Unknown bits produce no glyph.
        QTest::newRow("unknown bit only") << qint64(32) << QString();
    }

    void glyphs()
    {
        QFETCH(qint64, raw);
        QFETCH(QString, glyphs);
        QCOMPARE(KeypadHotkey::Modifiers(raw).glyphs(), glyphs);
    }

    void modifierSetOperations()
    {
        using M = KeypadHotkey::Modifiers;
        M m{M::command, M::shift};
        // command and shift give 3, so they are bits 1 and 2.
        QCOMPARE(m.rawValue(), 3);
        QVERIFY(m.contains(M::shift));
        m.insert(64);
        m.remove(M::shift);
        // Inserting 64 gives 67, and removing shift (2) leaves 65; the unknown bit 64 is kept like
        // a known one.
        QCOMPARE(m.rawValue(), 65);
        // 65 united with 2 gives 67, 65 intersected with 3 gives 1, and the symmetric difference
        // 65 xor 3 gives 66.
        QCOMPARE(m.united(M(2)).rawValue(), 67);
        QCOMPARE(m.intersected(M(3)).rawValue(), 1);
        QCOMPARE(m.symmetricDifference(M(3)).rawValue(), 66);
        // Bit 1 is in 65 and bit 2 is not.
        QVERIFY(M(1).isSubset(m));
        QVERIFY(!M(2).isSubset(m));
        QCOMPARE(M({}).rawValue(), 0);
    }

    void catalogue()
    {
        // Titles and raw strings follow the declared case order.
        const QList<KeypadActionKind> kinds = allCases<KeypadActionKind>();
        // The case list follows declaration order: 15 cases, from openApp to recentFolder.
        QCOMPARE(kinds.size(), 15);
        QCOMPARE(rawValue(kinds.first()), u"openApp"_s);
        QCOMPARE(rawValue(kinds.last()), u"recentFolder"_s);
        QCOMPARE(title(KeypadActionKind::openURL), u"Open Website"_s);
        QCOMPARE(title(KeypadActionKind::openFolder), u"Folder"_s);
        QCOMPARE(title(MediaCommand::toggleMute), u"Mute Output"_s);
        QCOMPARE(title(SystemCommand::sleepDisplay), u"Display Sleep"_s);
        // Raw strings are case-sensitive; delete_ has the raw string "DELETE".
        QCOMPARE(fromRawValue<WebRequest::Method>(u"DELETE"), WebRequest::Method::delete_);
        QCOMPARE(fromRawValue<WebRequest::Method>(u"delete"), std::nullopt);
        QCOMPARE(fromRawValue<MacEdition>(u"lite"), MacEdition::lite);

        // OpenFolder and RecentFolder share a symbol.
        QCOMPARE(KeypadAction(KeypadAction::OpenFolder{}).defaultSymbolName(), u"folder.fill"_s);
        QCOMPARE(KeypadAction(KeypadAction::RecentFolder{}).defaultSymbolName(), u"folder.fill"_s);
        QCOMPARE(KeypadAction(KeypadAction::Media{MediaCommand::previousTrack}).defaultSymbolName(),
                 u"backward.fill"_s);
        QCOMPARE(KeypadAction(KeypadAction::System{SystemCommand::showDesktop}).defaultSymbolName(),
                 u"menubar.dock.rectangle"_s);
        QCOMPARE(KeypadAction(KeypadAction::ShellCommand{}).defaultSymbolName(),
                 u"apple.terminal"_s);
    }

    void capabilitySets()
    {
        const KeypadCapabilities both{KeypadCapability::shell, KeypadCapability::postEvents};
        const QJsonArray written = writeCapabilities(both);
        // The set was built with shell first, yet it is written postEvents then shell.
        QCOMPARE(written, (QJsonArray{u"postEvents"_s, u"shell"_s}));
        const QJsonValue value(QJsonArray{u"shell"_s});
        const JsonPath root;
        QCOMPARE(readCapabilities(JsonReader(value, root)),
                 KeypadCapabilities{KeypadCapability::shell});
        const QJsonValue bad(QJsonArray{u"Shell"_s});
        // Capability names are case-sensitive, so "Shell" throws DecodingError.
        QVERIFY_THROWS_EXCEPTION(DecodingError, readCapabilities(JsonReader(bad, root)));
    }
};

QTEST_GUILESS_MAIN(TestKeypadAction)
#include "TestKeypadAction.moc"
