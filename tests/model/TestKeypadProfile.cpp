/*
 * Tests how KeypadProfile is read from JSON and written back through decodeDocument and
 * encodeDocument, along with equality, hashing and lookups on profiles, pages and buttons. The
 * helpers build a profile document as raw JSON text: one page whose buttons array is spliced in
 * from key objects, with optional extra page members after it. decodeError turns a DecodingError
 * into its message so table rows can compare the exact text. That text starts with the path to the
 * offending member, such as pages[0].buttons[1].action. The round-trip tests check that compact
 * output is byte-stable, that absent optional members are left out, and that UUIDs are written
 * upper case.
 */
#include "model/KeypadProfile.h"

#include "support/ProfileLayout.h"

#include <QTest>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

// Upper-case id shared by every key built with key(). uuidsAreWrittenUpperCase searches the
// written output for this exact text, and for its lower-cased form, to prove the writer restores
// upper case.
const char* const keyId = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";

// A profile document with one page holding the given key objects.
QByteArray profileWithKeys(const QByteArray& keys, const QByteArray& pageExtra = "")
{
    // keys goes inside the buttons array and pageExtra right after its closing bracket, still
    // inside the page object. A non-empty pageExtra must therefore begin with a comma, as in
    // R"(,"isFolder":"no")".
    return R"({"id":"00000000-0000-0000-0000-0000000000A1","name":"P","columns":5,"rows":3,"pages":[{"id":"00000000-0000-0000-0000-0000000000B1","name":"Main","buttons":[)" +
           keys + "]" + pageExtra + "}]}";
}

// Builds one key object with the required id, position 0, title and a media action. extra is
// spliced in before the closing brace, so it must be empty or begin with a comma. Passing
// ,"action":{} repeats the action member, and the "bad action in second key" row expects the empty
// object to be the one read.
QByteArray key(const QByteArray& extra)
{
    return R"({"id":")" + QByteArray(keyId) +
           R"(","position":0,"title":"T","action":{"media":{"_0":"playPause"}})" + extra + "}";
}

// Fixes the decoded type so tests and table rows can pass raw bytes.
KeypadProfile decode(const QByteArray& bytes)
{
    return decodeDocument<KeypadProfile>(bytes);
}

// Returns the DecodingError message, or a null QString when decoding succeeds. Rows that must
// decode cleanly therefore expect QString(). Any other exception type escapes and fails the test.
QString decodeError(const QByteArray& bytes)
{
    try {
        decode(bytes);
    } catch (const DecodingError& e) {
        return e.message();
    }
    return QString();
}

// Brace order follows KeypadPage's members: id, name, buttons, isFolder. Every call gets a fresh
// random id, so two pages built here never compare equal by id.
KeypadPage page(const QString& name, bool folder, QList<KeypadButton> buttons = {})
{
    return KeypadPage{QUuid::createUuid(), name, std::move(buttons), folder};
}

} // namespace

// Lets KeypadButton be used as a QTest data column in buttonEquality_data.
Q_DECLARE_METATYPE(KeypadButton)

class TestKeypadProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Reads one key with every optional member set and checks a sample of them. It then checks
    // three round trips: a compact write reads back equal, rewriting that result reproduces the
    // same bytes, and the indented form also reads back equal.
    void readsAndWritesEveryMember()
    {
        const QByteArray doc = profileWithKeys(key(
            R"(,"iconID":"app:org.gnome.TextEditor","symbolName":"star","tint":{"red":1,"green":0.5,"blue":0},"longPressAction":{"typeText":{"_0":"x"}},"toggledFace":{"title":"On","symbolName":"mic","tint":{"red":0,"green":0,"blue":1},"action":{"system":{"_0":"toggleMicrophone"}}},"live":"volume","fillsKey":true)"));
        const KeypadProfile p = decode(doc);
        QCOMPARE(p.columns, 5);
        // The document has no appBundleID member, so it reads as absent rather than empty.
        QCOMPARE(p.appBundleID, std::nullopt);
        const KeypadButton& b = p.pages.at(0).buttons.at(0);
        QCOMPARE(b.iconID, u"app:org.gnome.TextEditor"_s);
        // The JSON integers 1 and 0 in tint arrive as doubles, so they compare equal to 1.0 and
        // 0.0.
        QCOMPARE(b.tint, (KeypadColor{1.0, 0.5, 0.0}));
        QCOMPARE(b.live, LiveContent::volume);
        QCOMPARE(b.fillsKey, true);
        QCOMPARE(b.toggledFace->title, u"On"_s);
        QCOMPARE(b.longPressAction, KeypadAction(KeypadAction::TypeText{u"x"_s}));

        // Writing and reading again gives the same value; the written form is stable.
        const QByteArray written = encodeDocument(p, JsonFormat::compact);
        QCOMPARE(decode(written), p);
        // Byte equality here requires the writer's member order and number formatting to be
        // deterministic, not just semantically equal.
        QCOMPARE(encodeDocument(decode(written), JsonFormat::compact), written);
        QCOMPARE(decode(encodeDocument(p, JsonFormat::indented)), p);
    }

    // Each row gives a document and the full expected error message; an empty message means the
    // document must decode without error.
    void readingRules_data()
    {
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<QString>("error");

        QTest::newRow("key without title")
            << profileWithKeys(R"({"id":")" + QByteArray(keyId) +
                               R"(","position":0,"action":{"media":{"_0":"playPause"}}})")
            << u"pages[0].buttons[0].title: required member is missing"_s;
        QTest::newRow("unknown live")
            << profileWithKeys(key(R"(,"live":"weather")"))
            << u"pages[0].buttons[0].live: \"weather\" is not an accepted value"_s;
        QTest::newRow("tint with string component")
            << profileWithKeys(key(R"(,"tint":{"red":"1","green":0,"blue":0})"))
            << u"pages[0].buttons[0].tint.red: expected a number"_s;
        QTest::newRow("fillsKey as number")
            << profileWithKeys(key(R"(,"fillsKey":1)"))
            << u"pages[0].buttons[0].fillsKey: expected true or false"_s;
        QTest::newRow("isFolder as string") << profileWithKeys(key(""), R"(,"isFolder":"no")")
                                            << u"pages[0].isFolder: expected true or false"_s;
        // The first key is valid, so the reported path must carry index 1 of the buttons array.
        QTest::newRow("bad action in second key")
            << profileWithKeys(key("") + "," + key(R"(,"action":{})"))
            << u"pages[0].buttons[1].action: Invalid number of keys found, expected one."_s;
        // A required member that is present but null gets its own message, distinct from the
        // "missing" message in the first row.
        QTest::newRow("null pages")
            << QByteArray(
                   R"({"id":"00000000-0000-0000-0000-0000000000A1","name":"P","columns":5,"rows":3,"pages":null})")
            << u"pages: required member is null"_s;
        // An integer member rejects 5.5 instead of truncating it to 5.
        QTest::newRow("columns fractional")
            << QByteArray(
                   R"({"id":"00000000-0000-0000-0000-0000000000A1","name":"P","columns":5.5,"rows":3,"pages":[]})")
            << u"columns: expected a whole number"_s;
        QTest::newRow("appBundleID wrong type")
            << QByteArray(
                   R"({"id":"00000000-0000-0000-0000-0000000000A1","name":"P","columns":5,"rows":3,"pages":[],"appBundleID":7})")
            << u"appBundleID: expected a string"_s;
        // Reading accepts lower-case UUIDs; uuidsAreWrittenUpperCase shows the writer still emits
        // upper case.
        QTest::newRow("profile id lower case ok")
            << QByteArray(
                   R"({"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","name":"P","columns":5,"rows":3,"pages":[]})")
            << QString();
        // No range checks on reading: outside data is tested where it enters.
        QTest::newRow("out of range values read unchanged")
            << QByteArray(
                   R"({"id":"00000000-0000-0000-0000-0000000000A1","name":"P","columns":20,"rows":0,"pages":[{"id":"00000000-0000-0000-0000-0000000000B1","name":"x","buttons":[{"id":"00000000-0000-0000-0000-0000000000C1","position":-4,"title":"","action":{"openURL":{"_0":""}},"tint":{"red":1.5,"green":-1,"blue":0}}]}]})")
            << QString();
    }

    // Compares the message, or the lack of one, for each readingRules_data row.
    void readingRules()
    {
        QFETCH(QByteArray, doc);
        QFETCH(QString, error);
        QCOMPARE(decodeError(doc), error);
    }

    // An absent isFolder reads as false, a null symbolName reads as absent, and unknown members on
    // the key and page are ignored. On writing, isFolder is written because it is not optional,
    // while the unknown members and absent optionals are dropped.
    void absentMembersAndDefaults()
    {
        const KeypadProfile p = decode(
            profileWithKeys(key(R"(,"symbolName":null,"unknown":{"a":1})"), R"(,"comment":"x")"));
        const KeypadPage& pg = p.pages.at(0);
        QCOMPARE(pg.isFolder, false);
        QCOMPARE(pg.buttons.at(0).symbolName, std::nullopt);

        const QByteArray written = encodeDocument(p, JsonFormat::compact);
        QVERIFY(written.contains(R"("isFolder":false)"));
        QVERIFY(!written.contains("unknown"));
        QVERIFY(!written.contains("comment"));
        QVERIFY(!written.contains("symbolName"));
        QVERIFY(!written.contains("appBundleID"));
        // No "null" anywhere in the output shows that absent optionals are omitted rather than
        // written as JSON null.
        QVERIFY(!written.contains("null"));

        // A null appBundleID at profile level also reads as absent.
        const KeypadProfile nullApp = decode(
            R"({"id":"00000000-0000-0000-0000-0000000000A1","name":"P","columns":5,"rows":3,"pages":[],"appBundleID":null})");
        QCOMPARE(nullApp.appBundleID, std::nullopt);
    }

    void uuidsAreWrittenUpperCase()
    {
        // QByteArray::replace edits the temporary in place and returns it, giving the same
        // document with a lower-case key id.
        const QByteArray lower =
            profileWithKeys(key("")).replace(keyId, QByteArray(keyId).toLower());
        const QByteArray written = encodeDocument(decode(lower), JsonFormat::compact);
        QVERIFY(written.contains(keyId));
        QVERIFY(!written.contains(QByteArray(keyId).toLower()));
    }

    void colourIntegersReadAsDoubles()
    {
        // blue is -0.0, and the colour compares equal to one with 0.0, because double comparison
        // treats the two zeros as equal.
        const KeypadProfile p =
            decode(profileWithKeys(key(R"(,"tint":{"red":1,"green":1.5,"blue":-0.0})")));
        const KeypadColor c = *p.pages.at(0).buttons.at(0).tint;
        QCOMPARE(c.red, 1.0);
        QCOMPARE(c.green, 1.5);
        QCOMPARE(c, (KeypadColor{1.0, 1.5, 0.0}));
    }

    // Each row pairs two buttons with whether they must compare equal. textKey comes from the
    // support layout helpers. The "fillsKey absent vs false" row shows an unset optional differs
    // from an explicit false.
    void buttonEquality_data()
    {
        QTest::addColumn<KeypadButton>("a");
        QTest::addColumn<KeypadButton>("b");
        QTest::addColumn<bool>("equal");

        const KeypadButton base = textKey(3, u"A"_s);
        KeypadButton fillsFalse = base;
        fillsFalse.fillsKey = false;
        KeypadButton negativeZero = base;
        negativeZero.tint = KeypadColor{-0.0, 0.25, 1};
        KeypadButton positiveZero = base;
        positiveZero.tint = KeypadColor{0.0, 0.25, 1};
        KeypadButton otherPosition = base;
        otherPosition.position = 4;
        KeypadButton withLive = base;
        withLive.live = LiveContent::clock;
        KeypadButton withFace = base;
        withFace.toggledFace = KeyFace{u"On"_s, std::nullopt, std::nullopt, base.action};

        QTest::newRow("copy") << base << base << true;
        QTest::newRow("fillsKey absent vs false") << base << fillsFalse << false;
        // This pair must be equal, so buttonEquality also requires matching hashes and
        // byte-identical encodings for -0.0 and 0.0.
        QTest::newRow("tint -0.0 vs 0.0") << negativeZero << positiveZero << true;
        QTest::newRow("position") << base << otherPosition << false;
        QTest::newRow("live absent vs present") << base << withLive << false;
        QTest::newRow("face absent vs present") << base << withFace << false;
    }

    // Equal pairs must hash alike with seed 11. Every unequal pair in this table is also expected
    // to hash differently, and encodings must match exactly when the values do.
    void buttonEquality()
    {
        QFETCH(KeypadButton, a);
        QFETCH(KeypadButton, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        if (equal)
            QCOMPARE(qHash(a, 11), qHash(b, 11));
        else
            QVERIFY(qHash(a, 11) != qHash(b, 11));
        // What differs is written differently, and what is equal alike.
        QCOMPARE(encodeDocument(a, JsonFormat::compact) == encodeDocument(b, JsonFormat::compact),
                 equal);
    }

    // Swapping two buttons in the array, with their positions unchanged, makes pages and profiles
    // unequal and changes the profile hash, so array order is part of the value.
    void pageEqualityFollowsArrayOrder()
    {
        const KeypadButton a = textKey(0, u"A"_s);
        const KeypadButton b = textKey(1, u"B"_s);
        KeypadPage p1 = page(u"P"_s, false, {a, b});
        KeypadPage p2 = p1;
        p2.buttons = {b, a};
        QVERIFY(p1 != p2);
        // Brace order follows KeypadProfile's members: id, name, columns, rows, pages,
        // appBundleID.
        KeypadProfile x{QUuid::createUuid(), u"X"_s, 5, 3, {p1}, std::nullopt};
        KeypadProfile y = x;
        QCOMPARE(x, y);
        QCOMPARE(qHash(x), qHash(y));
        y.pages = {p2};
        QVERIFY(x != y);
        QVERIFY(qHash(x) != qHash(y));
    }

    // first (page B) and second (page D) share one id. buttonByID must return the one met first in
    // page order, even though folder page A comes before it. regularPages and folderPages keep the
    // pages in their array order.
    void accessors()
    {
        const QUuid shared = QUuid::createUuid();
        KeypadButton first = textKey(0, u"first"_s);
        first.id = shared;
        KeypadButton second = textKey(1, u"second"_s);
        second.id = shared;
        const KeypadButton other = textKey(2, u"other"_s);

        KeypadProfile p;
        p.pages = {page(u"A"_s, true, {other}), page(u"B"_s, false, {first}), page(u"C"_s, true),
                   page(u"D"_s, false, {second})};

        QStringList regular, folders;
        for (const KeypadPage& pg : p.regularPages())
            regular << pg.name;
        for (const KeypadPage& pg : p.folderPages())
            folders << pg.name;
        QCOMPARE(regular, (QStringList{u"B"_s, u"D"_s}));
        QCOMPARE(folders, (QStringList{u"A"_s, u"C"_s}));

        QCOMPARE(p.buttonByID(shared)->title, u"first"_s);
        QCOMPARE(p.buttonByID(other.id)->title, u"other"_s);
        // A random id matches no key, so buttonByID yields an empty optional.
        QCOMPARE(p.buttonByID(QUuid::createUuid()), std::nullopt);
    }

    // allCases must list the LiveContent values in exactly this order, and title gives the display
    // text.
    void liveContentCatalogue()
    {
        QCOMPARE(
            allCases<LiveContent>(),
            (QList<LiveContent>{LiveContent::nowPlaying, LiveContent::volume, LiveContent::clock}));
        QCOMPARE(title(LiveContent::nowPlaying), u"Now Playing"_s);
    }
};

// QTEST_GUILESS_MAIN runs the test class under a QCoreApplication. The moc include is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestKeypadProfile)
#include "TestKeypadProfile.moc"
