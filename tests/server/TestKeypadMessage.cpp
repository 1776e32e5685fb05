/*
 * Tests the JSON wire format of KeypadMessage, covering decoding, encoding, error reporting and
 * value equality. One shared table of messages, one or more per case, drives the round-trip test
 * and the check that every case has a row. A second table pairs bad documents with the
 * DecodingError kind and path-prefixed message each must produce. A third pairs tolerated input
 * with the single compact form the encoder writes back. The remaining slots build messages from
 * values, reject non-finite volumes, and check that LiveState and the other records compare and
 * hash consistently, including under canonical Unicode equivalence.
 */
#include "server/KeypadMessage.h"

#include <QSet>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

// The same profile document is embedded in both the updateProfile and profile rows. Its members
// are in alphabetical order so that the round trip reproduces it byte for byte.
const QByteArray profileJson =
    R"({"columns":2,"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C9","name":"D","pages":[{"buttons":[],"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","isFolder":false,"name":"M"}],"rows":1})";

// 32 bytes 00 01 02 ... 1F.
const QByteArray secretBase64 = "AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=";

// Returns the decoder's error message, or an empty string when decoding succeeds. Callers treat
// empty as "did not fail". The kind is written only on failure, so on success the caller's
// variable keeps its initial value.
QString decodeError(const QByteArray& json, DecodingError::Kind* kind = nullptr)
{
    // The decoded message is discarded. Only whether and how decode throws matters here.
    try {
        KeypadMessage::decode(json);
    } catch (const DecodingError& e) {
        if (kind)
            *kind = e.kind();
        return e.message();
    }
    return QString();
}

// A fully populated live state except recentFoldersNeedAccess, which stays absent. The equality
// rows depend on that when they set it to false. nowPlaying is set, so the rows that edit fields
// through nowPlaying-> are valid.
LiveState liveState()
{
    LiveState s;
    s.nowPlaying = NowPlaying{u"Title"_s, u"Artist"_s, true, u"artwork:1f"_s};
    s.volume = 0.5;
    s.isMuted = false;
    s.recentFolders = QList<RecentFolder>{{u"Docs"_s, u"home"_s, u"a.txt"_s}};
    return s;
}

// One round-trip case. name must stay valid for QTest::newRow, which every row here meets by using
// a string literal.
struct MessageRow
{
    const char* name;
    QByteArray json;
    KeypadMessageKind kind;
};

// One canonical form of every message case, some cases in several shapes.
QList<MessageRow> messageRows()
{
    // Each JSON string is compact, with object members in alphabetical order. roundTrip compares
    // encode() output byte for byte, so any other spacing or member order would fail even when
    // decoding works.
    QList<MessageRow> rows;
    const auto add = [&rows](const char* name, const QByteArray& json, KeypadMessageKind kind) {
        rows.append({name, json, kind});
    };
    using K = KeypadMessageKind;
    // Cases from hello through ping are the ones roundTrip_data marks as sent by the device. Cases
    // after ping are marked as not sent by the device.
    add("hello",
        R"({"hello":{"_0":{"deviceID":"d-1","deviceName":"Ann iPad","protocolVersion":2}}})",
        K::hello);
    add("trigger", R"({"trigger":{"buttonID":"6B1E2C44-0A7D-4F3B-9C55-2D8E71A0B3F6"}})",
        K::trigger);
    add("triggerLongPress",
        R"({"triggerLongPress":{"buttonID":"6B1E2C44-0A7D-4F3B-9C55-2D8E71A0B3F6"}})",
        K::triggerLongPress);
    add("requestIcons",
        R"({"requestIcons":{"_0":["image:0123456789abcdef0123456789abcdef","app:org.gnome.TextEditor"]}})",
        K::requestIcons);
    // An empty array is still a valid payload and must encode back as [] rather than being
    // dropped.
    add("requestIcons empty", R"({"requestIcons":{"_0":[]}})", K::requestIcons);
    add("requestApps", R"({"requestApps":{}})", K::requestApps);
    add("updateProfile", R"({"updateProfile":{"_0":)" + profileJson + "}}", K::updateProfile);
    add("storeImage", R"({"storeImage":{"id":"image:00","png":"iVBORw0KGgo="}})", K::storeImage);
    add("setEditing", R"({"setEditing":{"_0":true}})", K::setEditing);
    // The three selectProfile rows cover each alternative of the nested choice. Each alternative
    // is an object keyed by the alternative's name.
    add("selectProfile automatic", R"({"selectProfile":{"_0":{"automatic":{}}}})",
        K::selectProfile);
    add("selectProfile default", R"({"selectProfile":{"_0":{"defaultProfile":{}}}})",
        K::selectProfile);
    add("selectProfile app", R"({"selectProfile":{"_0":{"app":{"bundleID":"com.apple.Safari"}}}})",
        K::selectProfile);
    add("ping", R"({"ping":{}})", K::ping);
    add("welcome",
        R"({"welcome":{"_0":{"capabilities":["postEvents","shell"],"edition":"pro","macID":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","macName":"Desk","protocolVersion":2}}})",
        K::welcome);
    // An empty capability list is written out as [] rather than omitted.
    add("welcome lite without capabilities",
        R"({"welcome":{"_0":{"capabilities":[],"edition":"lite","macID":"m","macName":"n","protocolVersion":2}}})",
        K::welcome);
    // Built by concatenation because the secret is spliced in. writingFromValues checks that the
    // same 32 bytes encode to exactly this text.
    add("pairingGranted",
        "{\"pairingGranted\":{\"_0\":{\"macID\":\"m\",\"macName\":\"Desk\",\"secret\":\"" +
            secretBase64 + "\"}}}",
        K::pairingGranted);
    add("profile", R"({"profile":{"_0":)" + profileJson + "}}", K::profile);
    add("icon", R"({"icon":{"id":"artwork:1f","png":"iVBORw0KGgo="}})", K::icon);
    add("buttonStates",
        R"({"buttonStates":{"_0":[{"buttonID":"6B1E2C44-0A7D-4F3B-9C55-2D8E71A0B3F6","isActive":true},{"buttonID":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","isActive":false}]}})",
        K::buttonStates);
    // The failure row carries a message and the success row has none, showing that an absent
    // optional message is omitted when written.
    add("actionResult failure",
        R"({"actionResult":{"_0":{"buttonID":"6B1E2C44-0A7D-4F3B-9C55-2D8E71A0B3F6","message":"The file could not be opened.","success":false}}})",
        K::actionResult);
    add("actionResult success",
        R"({"actionResult":{"_0":{"buttonID":"6B1E2C44-0A7D-4F3B-9C55-2D8E71A0B3F6","success":true}}})",
        K::actionResult);
    add("apps", R"({"apps":{"_0":[{"bundleID":"org.gnome.TextEditor","name":"Text Editor"}]}})",
        K::apps);
    add("live everything",
        R"({"live":{"_0":{"isMuted":false,"nowPlaying":{"artist":"A","artworkID":"artwork:1f","isPlaying":true,"title":"T"},"recentFolders":[{"fileName":"a.txt","name":"Docs","parent":"home"}],"recentFoldersNeedAccess":true,"volume":0.25}}})",
        K::live);
    // Only isMuted is required in a live payload. The other members round-trip only when present.
    add("live mute only", R"({"live":{"_0":{"isMuted":false}}})", K::live);
    // An empty recentFolders list is kept as [], distinct from an absent one. The
    // liveStateEquality rows rely on the same distinction.
    add("live empty folders", R"({"live":{"_0":{"isMuted":true,"recentFolders":[]}}})", K::live);
    add("profileList",
        R"({"profileList":{"_0":{"activeBundleID":"org.gnome.TextEditor","apps":[{"bundleID":"org.gnome.TextEditor","name":"Text Editor"}],"followsFrontmostApp":true}}})",
        K::profileList);
    // With no activeBundleID the member is left out entirely, while the empty apps array is still
    // written.
    add("profileList default in use",
        R"({"profileList":{"_0":{"apps":[],"followsFrontmostApp":false}}})", K::profileList);
    add("pong", R"({"pong":{}})", K::pong);
    return rows;
}

} // namespace

// Lets LiveState be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(LiveState)

class TestKeypadMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every case in its canonical compact form reads and writes back unchanged.
    void roundTrip_data()
    {
        // kind is stored as int so the column needs no metatype registration for the enum.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("fromDevice");
        // fromDevice is derived from enum order. Every case declared up to and including ping must
        // be reported as sent by the device, and every later case must not be.
        for (const MessageRow& row : messageRows())
            QTest::newRow(row.name)
                << row.json << int(row.kind) << (row.kind <= KeypadMessageKind::ping);
    }

    // Each row is decoded, its kind and direction are checked, and it must encode back to the
    // identical bytes.
    void roundTrip()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        QFETCH(bool, fromDevice);
        const KeypadMessage message = KeypadMessage::decode(json);
        QCOMPARE(int(message.kind()), kind);
        QCOMPARE(isSentByDevice(message.kind()), fromDevice);
        QCOMPARE(message.encode(), json);
    }

    // The round-trip table names every case: a new case without a row fails here.
    void everyCaseIsCovered()
    {
        // Distinct kinds are collected from the table. Several rows of one kind count once.
        QSet<KeypadMessageKind> covered;
        for (const MessageRow& row : messageRows())
            covered.insert(row.kind);
        // The failure message names the raw value of the first case that has no row.
        for (const KeypadMessageKind kind : allCases<KeypadMessageKind>())
            QVERIFY2(covered.contains(kind), qPrintable(rawValue(kind)));
        QCOMPARE(covered.size(), allCases<KeypadMessageKind>().size());
        // Pins the count at 20, so adding or removing a case also requires updating this number.
        QCOMPARE(allCases<KeypadMessageKind>().size(), 20);
    }

    // Each row gives the expected DecodingError kind and message. Messages are prefixed with the
    // dotted path to the failing value, with array indices in brackets, and top-level failures
    // have no prefix.
    void decodingFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        const QString oneKey = u"Invalid number of keys found, expected one."_s;
        const int mismatch = int(DecodingError::Kind::typeMismatch);
        const int missing = int(DecodingError::Kind::keyNotFound);
        const int null = int(DecodingError::Kind::valueNotFound);
        const int corrupted = int(DecodingError::Kind::dataCorrupted);
        const auto row = [](const char* name, const QByteArray& json, int kind,
                            const QString& error) { QTest::newRow(name) << json << kind << error; };

        // The one-key rule.
        row("empty object", "{}", mismatch, oneKey);
        // Several one-key rows are rejected with the same type mismatch. A document naming two
        // cases, differing only in letter case, or having no known case at all is rejected.
        // lenientReading shows an unknown member next to exactly one known case is accepted.
        row("two cases", R"({"ping":{},"pong":{}})", mismatch, oneKey);
        row("case names are case-sensitive", R"({"Ping":{}})", mismatch, oneKey);
        row("only unknown members", R"({"note":"x"})", mismatch, oneKey);
        // A nested choice follows the same one-key rule, with the path of the choice prepended to
        // the message.
        row("choice without a case", R"({"selectProfile":{"_0":{}}})", mismatch,
            u"selectProfile._0: "_s + oneKey);
        row("choice with two cases",
            R"({"selectProfile":{"_0":{"automatic":{},"defaultProfile":{}}}})", mismatch,
            u"selectProfile._0: "_s + oneKey);

        // The case value is always an object.
        row("case value null", R"({"ping":null})", mismatch, u"ping: expected an object"_s);
        row("case value array", R"({"ping":[]})", mismatch, u"ping: expected an object"_s);
        row("case value boolean", R"({"ping":true})", mismatch, u"ping: expected an object"_s);
        row("choice value string", R"({"selectProfile":{"_0":{"automatic":"yes"}}})", mismatch,
            u"selectProfile._0.automatic: expected an object"_s);

        // Required members: missing, null, wrong type.
        row("unlabelled value missing", R"({"setEditing":{}})", missing,
            u"setEditing._0: required member is missing"_s);
        // Booleans are not accepted as numbers: 1 is a type mismatch, not true.
        row("boolean written as number", R"({"setEditing":{"_0":1}})", mismatch,
            u"setEditing._0: expected true or false"_s);
        row("hello without deviceID",
            R"({"hello":{"_0":{"deviceName":"iPad","protocolVersion":2}}})", missing,
            u"hello._0.deviceID: required member is missing"_s);
        // A string holding digits is a type mismatch. A number with a fraction, as in 2.5, is data
        // corruption instead.
        row("protocol version as string",
            R"({"hello":{"_0":{"deviceID":"d","deviceName":"iPad","protocolVersion":"2"}}})",
            mismatch, u"hello._0.protocolVersion: expected an integer"_s);
        row("protocol version not whole",
            R"({"hello":{"_0":{"deviceID":"d","deviceName":"iPad","protocolVersion":2.5}}})",
            corrupted, u"hello._0.protocolVersion: expected a whole number"_s);
        // Null in a required member reports valueNotFound, distinct from keyNotFound for an absent
        // member and typeMismatch for a wrong type.
        row("buttonID null", R"({"trigger":{"buttonID":null}})", null,
            u"trigger.buttonID: required member is null"_s);
        row("buttonID number", R"({"trigger":{"buttonID":5}})", mismatch,
            u"trigger.buttonID: expected a string"_s);
        // A string that is not a UUID is reported as dataCorrupted, not as a type mismatch.
        row("buttonID not a UUID", R"({"trigger":{"buttonID":"nope"}})", corrupted,
            u"trigger.buttonID: not a valid UUID string"_s);
        row("png missing", R"({"storeImage":{"id":"image:00"}})", missing,
            u"storeImage.png: required member is missing"_s);
        row("png not base64", R"({"icon":{"id":"image:00","png":"***"}})", corrupted,
            u"icon.png: not valid base64 data"_s);
        row("icons not an array", R"({"requestIcons":{"_0":{}}})", mismatch,
            u"requestIcons._0: expected an array"_s);
        // The index is the position in the array: element 1 is the number in ["a",1].
        row("icon id not a string", R"({"requestIcons":{"_0":["a",1]}})", mismatch,
            u"requestIcons._0[1]: expected a string"_s);
        // Enumerated strings outside the accepted set are quoted in the message. For capabilities,
        // the index of the offending entry is included.
        row("unknown edition",
            R"({"welcome":{"_0":{"capabilities":[],"edition":"gold","macID":"m","macName":"n","protocolVersion":2}}})",
            corrupted, u"welcome._0.edition: \"gold\" is not an accepted value"_s);
        row("unknown capability",
            R"({"welcome":{"_0":{"capabilities":["fly"],"edition":"pro","macID":"m","macName":"n","protocolVersion":2}}})",
            corrupted, u"welcome._0.capabilities[0]: \"fly\" is not an accepted value"_s);
        row("secret null", R"({"pairingGranted":{"_0":{"macID":"m","macName":"n","secret":null}}})",
            null, u"pairingGranted._0.secret: required member is null"_s);
        row("success null",
            R"({"actionResult":{"_0":{"buttonID":"6B1E2C44-0A7D-4F3B-9C55-2D8E71A0B3F6","success":null}}})",
            null, u"actionResult._0.success: required member is null"_s);
        row("mute state missing", R"({"live":{"_0":{"volume":0.5}}})", missing,
            u"live._0.isMuted: required member is missing"_s);
        row("volume as string", R"({"live":{"_0":{"isMuted":false,"volume":"loud"}}})", mismatch,
            u"live._0.volume: expected a number"_s);
        row("track without artist",
            R"({"live":{"_0":{"isMuted":false,"nowPlaying":{"isPlaying":true,"title":"T"}}}})",
            missing, u"live._0.nowPlaying.artist: required member is missing"_s);
        row("folder entry not an object",
            R"({"live":{"_0":{"isMuted":false,"recentFolders":["Docs"]}}})", mismatch,
            u"live._0.recentFolders[0]: expected an object"_s);
        row("profile list without apps", R"({"profileList":{"_0":{"followsFrontmostApp":true}}})",
            missing, u"profileList._0.apps: required member is missing"_s);
        // An error inside the nested profile decoder surfaces with the enclosing message path in
        // front, so one bad field rejects the whole message.
        row("bad profile fails the message", R"({"profile":{"_0":{"id":"x"}}})", corrupted,
            u"profile._0.id: not a valid UUID string"_s);

        // Documents that are not a message object at all.
        row("array document", "[]", mismatch, u"expected an object"_s);
        // Malformed JSON has no fixed message, so the empty expected error means only the kind is
        // checked.
        QTest::newRow("not JSON") << QByteArray("{\"ping\":") << corrupted << QString();
    }

    // The expected message is compared only when the row supplies one.
    void decodingFailures()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        QFETCH(QString, error);
        // Value-initialized so the variable has a defined value even when decoding unexpectedly
        // succeeds. That case is caught by the isEmpty check first.
        DecodingError::Kind actualKind{};
        const QString actual = decodeError(json, &actualKind);
        // Relies on every failure carrying a non-empty message, since decodeError signals success
        // with an empty string.
        QVERIFY2(!actual.isEmpty(), "decoding should have failed");
        QCOMPARE(int(actualKind), kind);
        if (!error.isEmpty())
            QCOMPARE(actual, error);
    }

    // What the reader tolerates, and the one form it writes back.
    void lenientReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("written");
        // Extra members in a payload-less case are ignored and not written back.
        QTest::newRow("payload of a case without payload")
            << QByteArray(R"({"ping":{"extra":1}})") << QByteArray(R"({"ping":{}})");
        QTest::newRow("member beside the case")
            << QByteArray(R"({"ping":{},"note":"x"})") << QByteArray(R"({"ping":{}})");
        QTest::newRow("unknown record member")
            << QByteArray(
                   R"({"hello":{"_0":{"deviceID":"d","deviceName":"n","protocolVersion":1,"os":"x"}}})")
            << QByteArray(
                   R"({"hello":{"_0":{"deviceID":"d","deviceName":"n","protocolVersion":1}}})");
        // UUIDs are read in any letter case and always written upper-case.
        QTest::newRow("lower-case UUID")
            << QByteArray(R"({"trigger":{"buttonID":"6b1e2c44-0a7d-4f3b-9c55-2d8e71a0b3f6"}})")
            << QByteArray(R"({"trigger":{"buttonID":"6B1E2C44-0A7D-4F3B-9C55-2D8E71A0B3F6"}})");
        // Capabilities behave as a set. Duplicates collapse, and the encoder writes them in a
        // fixed order, here postEvents before shell, whatever the input order.
        QTest::newRow("capability named twice")
            << QByteArray(
                   R"({"welcome":{"_0":{"capabilities":["shell","postEvents","shell"],"edition":"pro","macID":"m","macName":"n","protocolVersion":2}}})")
            << QByteArray(
                   R"({"welcome":{"_0":{"capabilities":["postEvents","shell"],"edition":"pro","macID":"m","macName":"n","protocolVersion":2}}})");
        // For optional members, null and absent decode the same way, and neither is written back.
        QTest::newRow("null optionals read as absent")
            << QByteArray(
                   R"({"live":{"_0":{"isMuted":true,"nowPlaying":null,"recentFolders":null,"recentFoldersNeedAccess":null,"volume":null}}})")
            << QByteArray(R"({"live":{"_0":{"isMuted":true}}})");
        QTest::newRow("null message")
            << QByteArray(
                   R"({"actionResult":{"_0":{"buttonID":"6B1E2C44-0A7D-4F3B-9C55-2D8E71A0B3F6","message":null,"success":true}}})")
            << QByteArray(
                   R"({"actionResult":{"_0":{"buttonID":"6B1E2C44-0A7D-4F3B-9C55-2D8E71A0B3F6","success":true}}})");
        // Whitespace and the trailing newline are accepted on input. Output is always compact.
        QTest::newRow("whitespace") << QByteArray("{ \"setEditing\" : { \"_0\" : false } }\n")
                                    << QByteArray(R"({"setEditing":{"_0":false}})");
    }

    // Checks decode followed by encode, so each row shows both what is tolerated and the canonical
    // output.
    void lenientReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, written);
        QCOMPARE(KeypadMessage::decode(json).encode(), written);
    }

    // An ActionResult with no message encodes without a message member, matching the success row
    // in the round-trip table.
    void writingFromValues()
    {
        const QUuid key = QUuid::fromString(u"6B1E2C44-0A7D-4F3B-9C55-2D8E71A0B3F6"_s);
        QCOMPARE(
            KeypadMessage(KeypadMessage::Result{ActionResult{key, true, std::nullopt}}).encode(),
            QByteArray(
                R"({"actionResult":{"_0":{"buttonID":"6B1E2C44-0A7D-4F3B-9C55-2D8E71A0B3F6","success":true}}})"));

        QByteArray secret;
        // Builds the same 32 bytes 00..1F that secretBase64 encodes, to check the encoder's base64
        // output.
        for (char i = 0; i < 32; ++i)
            secret.append(i);
        const QByteArray granted =
            KeypadMessage(KeypadMessage::PairingGranted{PairingGrant{u"m"_s, u"Desk"_s, secret}})
                .encode();
        QVERIFY(granted.contains(QByteArray(QByteArray("\"secret\":\"") + secretBase64 + '"')));
        // 32 bytes are 11 base64 groups of 4 characters, 10 full groups and one padded with =, so
        // 44 characters.
        QCOMPARE(secretBase64.size(), 44);

        // Capabilities are given here as shell then postEvents. After a round trip they still
        // compare equal, since the comparison is between capability sets, not ordered lists.
        const KeypadMessage welcome = KeypadMessage::Welcome{
            MacWelcome{2,
                       u"m"_s,
                       u"n"_s,
                       MacEdition::pro,
                       {KeypadCapability::shell, KeypadCapability::postEvents}}};
        const KeypadMessage back = KeypadMessage::decode(welcome.encode());
        QCOMPARE(back.get<KeypadMessage::Welcome>()->welcome.capabilities,
                 KeypadCapabilities({KeypadCapability::shell, KeypadCapability::postEvents}));
    }

    void nonFiniteVolumeDoesNotEncode_data()
    {
        QTest::addColumn<double>("volume");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    }

    // The rest of the state is default-constructed. Only the non-finite volume should make
    // encoding throw EncodingError.
    void nonFiniteVolumeDoesNotEncode()
    {
        QFETCH(double, volume);
        LiveState state;
        state.volume = volume;
        QVERIFY_THROWS_EXCEPTION(EncodingError, KeypadMessage(KeypadMessage::Live{state}).encode());
    }

    // Two live states and whether they are equal; equal states hash alike.
    void liveStateEquality_data()
    {
        QTest::addColumn<LiveState>("a");
        QTest::addColumn<LiveState>("b");
        QTest::addColumn<bool>("equal");
        const LiveState base = liveState();
        const RecentFolder docs{u"Docs"_s, u"home"_s, u"a.txt"_s};
        const RecentFolder src{u"Src"_s, u"home"_s, u"b.txt"_s};
        // Copies the shared base state and applies one edit, so each row differs from base in
        // exactly one field.
        const auto with = [&base](const std::function<void(LiveState&)>& edit) {
            LiveState s = base;
            edit(s);
            return s;
        };
        QTest::newRow("built alike") << base << liveState() << true;
        // An absent folder list and an empty one are different states.
        QTest::newRow("no folders against none in the list")
            << with([](LiveState& s) { s.recentFolders.reset(); })
            << with([](LiveState& s) { s.recentFolders = QList<RecentFolder>{}; }) << false;
        QTest::newRow("a folder more") << base << with([&](LiveState& s) {
            s.recentFolders = QList{docs, src};
        }) << false;
        // Folder lists compare in order: the same two folders in swapped order are unequal.
        QTest::newRow("folders in another order") << with([&](LiveState& s) {
            s.recentFolders = QList{docs, src};
        }) << with([&](LiveState& s) {
            s.recentFolders = QList{src, docs};
        }) << false;
        QTest::newRow("louder") << base << with([](LiveState& s) { s.volume = 0.51; }) << false;
        QTest::newRow("no volume") << base << with([](LiveState& s) { s.volume.reset(); }) << false;
        QTest::newRow("muted") << base << with([](LiveState& s) { s.isMuted = true; }) << false;
        QTest::newRow("needs access")
            << base << with([](LiveState& s) { s.recentFoldersNeedAccess = true; }) << false;
        // An explicit false is not the same as an absent value. The base state leaves
        // recentFoldersNeedAccess unset.
        QTest::newRow("needs access false against absent")
            << base << with([](LiveState& s) { s.recentFoldersNeedAccess = false; }) << false;
        QTest::newRow("no artwork")
            << base << with([](LiveState& s) { s.nowPlaying->artworkID.reset(); }) << false;
        QTest::newRow("paused") << base
                                << with([](LiveState& s) { s.nowPlaying->isPlaying = false; })
                                << false;
        QTest::newRow("nothing playing")
            << base << with([](LiveState& s) { s.nowPlaying.reset(); }) << false;
        // Volumes compare as numbers.
        QTest::newRow("0 and -0") << with([](LiveState& s) { s.volume = 0.0; })
                                  << with([](LiveState& s) { s.volume = -0.0; }) << true;
        // NaN volumes are never equal, not even to themselves. The hash check is therefore skipped
        // for this row.
        QTest::newRow("NaN and NaN")
            << with([](LiveState& s) { s.volume = std::nan(""); })
            << with([](LiveState& s) { s.volume = std::nan(""); }) << false;
    }

    // Checks both operand orders and both operators. Hashes, with an arbitrary seed of 7, are
    // compared only for equal pairs, because unequal values may still collide.
    void liveStateEquality()
    {
        QFETCH(LiveState, a);
        QFETCH(LiveState, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
        QCOMPARE(a != b, !equal);
        if (equal)
            QCOMPARE(qHash(a, 7), qHash(b, 7));
    }

    // Strings are equal when they are canonically equivalent Unicode.
    void textEqualityIsCanonical()
    {
        const QString composed = u"Caf\u00e9"_s;
        const QString decomposed = u"Cafe\u0301"_s;
        // Plain QString comparison sees the two spellings as different, which is why the record
        // comparisons below are meaningful.
        QVERIFY(composed != decomposed);

        const NowPlaying a{composed, u"A"_s, true, std::nullopt};
        const NowPlaying b{decomposed, u"A"_s, true, std::nullopt};
        // The records treat the precomposed and decomposed spellings as equal and must hash them
        // alike. A string that differs by the missing accent must still compare unequal.
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        QVERIFY(a != (NowPlaying{u"Cafe"_s, u"A"_s, true, std::nullopt}));

        QCOMPARE((RecentFolder{composed, u"p"_s, u"f"_s}),
                 (RecentFolder{decomposed, u"p"_s, u"f"_s}));
        QCOMPARE((AppInfo{u"b"_s, composed}), (AppInfo{u"b"_s, decomposed}));
        QCOMPARE(qHash(AppInfo{u"b"_s, composed}), qHash(AppInfo{u"b"_s, decomposed}));

        const ProfileList listA{true, composed, {{u"b"_s, composed}}};
        const ProfileList listB{true, decomposed, {{u"b"_s, decomposed}}};
        QCOMPARE(listA, listB);
        QCOMPARE(qHash(listA), qHash(listB));
        // An absent activeBundleID differs from a present one, even when the rest of the list
        // matches.
        QVERIFY(listA != (ProfileList{true, std::nullopt, {{u"b"_s, composed}}}));

        // The App alternative of ProfileChoice compares its bundle ID under the same canonical
        // rule.
        QCOMPARE(ProfileChoice(ProfileChoice::App{composed}),
                 ProfileChoice(ProfileChoice::App{decomposed}));
        QCOMPARE(qHash(ProfileChoice(ProfileChoice::App{composed})),
                 qHash(ProfileChoice(ProfileChoice::App{decomposed})));
    }

    // Alternatives without payload are equal only to themselves. App choices compare by bundle ID
    // and never equal Automatic.
    void profileChoiceEquality()
    {
        const ProfileChoice automatic = ProfileChoice::Automatic{};
        const ProfileChoice byDefault = ProfileChoice::DefaultProfile{};
        QVERIFY(automatic == ProfileChoice(ProfileChoice::Automatic{}));
        QVERIFY(automatic != byDefault);
        QVERIFY(ProfileChoice(ProfileChoice::App{u"a"_s}) !=
                ProfileChoice(ProfileChoice::App{u"b"_s}));
        QVERIFY(ProfileChoice(ProfileChoice::App{u"a"_s}) != automatic);
    }
};

// Creates a QCoreApplication with no GUI and runs every private slot. The moc include is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestKeypadMessage)
#include "TestKeypadMessage.moc"
