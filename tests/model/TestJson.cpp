/*
 * Checks the JSON layer: typed member reads through JsonObjectReader and JsonReader, the error
 * kinds and path-prefixed messages they throw, which documents json::parseObject refuses, and the
 * writers json::number, json::uuid, json::base64 and json::serialize. Most data-driven pairs wrap
 * a row's text as the single member of {"v":...}, read it with readMember, and let failureOf turn
 * a thrown DecodingError into its message. A row then compares "no message" with its ok column. A
 * row that must fail passes only if the failure is a DecodingError, because failureOf lets any
 * other exception escape and fail the test.
 */
#include "model/Json.h"

#include <QTest>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

// Runs `read` on the member "v" of the JSON object `document`.
template <typename F>
auto readMember(const QByteArray& document, F&& read)
{
    // Parse failures surface here as DecodingError too, so failureOf reports a malformed document
    // the same way it reports a bad member.
    const QJsonObject object = json::parseObject(document);
    // A default JsonPath is the root, so error paths start at the member name and messages begin
    // "v: ".
    const JsonPath root;
    const QJsonValue value(object);
    const JsonObjectReader o(value, root);
    return o.required(QLatin1StringView("v"), read);
}

// Returns the message of a DecodingError thrown by f, or an empty string when f returns normally.
// Callers read an empty result as success, so this relies on every failure message being
// non-empty.
QString failureOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const DecodingError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void integers_data()
    {
        // value is raw JSON text placed after "v":, width picks the quint16 or qint64 reader, and
        // expected is checked only when ok is true.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("width");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("expected");

        QTest::newRow("zero") << QByteArray("0") << "u16" << true << qint64(0);
        QTest::newRow("u16 max") << QByteArray("65535") << "u16" << true << qint64(65535);
        // The quint16 range is 0 to 65535, so 65536 and -1 each fall one step outside it.
        QTest::newRow("u16 over") << QByteArray("65536") << "u16" << false << qint64(0);
        QTest::newRow("u16 negative") << QByteArray("-1") << "u16" << false << qint64(0);
        QTest::newRow("70000 key code") << QByteArray("70000") << "u16" << false << qint64(0);
        QTest::newRow("i64 max") << QByteArray("9223372036854775807") << "i64" << true
                                 << std::numeric_limits<qint64>::max();
        QTest::newRow("i64 min + 1") << QByteArray("-9223372036854775807") << "i64" << true
                                     << std::numeric_limits<qint64>::min() + 1;
        // Longer numbers reach the reader as -2^63 too, so that value is refused.
        QTest::newRow("i64 min") << QByteArray("-9223372036854775808") << "i64" << false
                                 << qint64(0);
        // One past the qint64 maximum; it must be refused rather than wrapped to a negative value.
        QTest::newRow("i64 over") << QByteArray("9223372036854775808") << "i64" << false
                                  << qint64(0);
        // Outside 64 bits, but the nearest double is inside: still refused.
        QTest::newRow("i64 min - 1")
            << QByteArray("-9223372036854775809") << "i64" << false << qint64(0);
        // The trailing ".0" makes this a non-integer literal, and as a double it is exactly 2^63,
        // one past the qint64 maximum.
        QTest::newRow("i64 max + 1 written long")
            << QByteArray("9223372036854775808.0") << "i64" << false << qint64(0);
        QTest::newRow("i64 min - 1000")
            << QByteArray("-9223372036854776808") << "i64" << false << qint64(0);
        // -2^63 - 0.4 rounds to the double -2^63, the value refused above.
        QTest::newRow("fraction next to i64 min")
            << QByteArray("-9223372036854775808.4") << "i64" << false << qint64(0);
        QTest::newRow("huge") << QByteArray("1e30") << "i64" << false << qint64(0);
        QTest::newRow("fraction") << QByteArray("1.5") << "i64" << false << qint64(0);
        // 1e2 is whole-valued, so it is accepted as 100: the reader checks the value rather than
        // how the literal is spelled.
        QTest::newRow("whole with exponent") << QByteArray("1e2") << "i64" << true << qint64(100);
        // Strings, booleans and arrays are refused rather than converted to numbers.
        QTest::newRow("string") << QByteArray("\"1\"") << "i64" << false << qint64(0);
        QTest::newRow("boolean") << QByteArray("true") << "i64" << false << qint64(0);
        QTest::newRow("array") << QByteArray("[1]") << "i64" << false << qint64(0);
    }

    void integers()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, width);
        QFETCH(bool, ok);
        QFETCH(qint64, expected);
        // Builds {"v":<value>} so the row's text is the member under test.
        const QByteArray doc = "{\"v\":" + value + "}";
        qint64 got = 0;
        const QString error = failureOf([&] {
            // The two branches yield quint16 and qint64, and the conditional operator converts
            // both to the common type qint64 before assigning to got.
            got = width == u"u16"_s
                      ? readMember(doc, [](const JsonReader& r) { return r.integer<quint16>(); })
                      : readMember(doc, [](const JsonReader& r) { return r.integer<qint64>(); });
        });
        // The error is empty exactly when the row expects success.
        QCOMPARE(error.isEmpty(), ok);
        if (ok)
            QCOMPARE(got, expected);
        else
            QVERIFY2(error.startsWith(u"v: "), qPrintable(error));
    }

    void uuids_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        // Hex digits are accepted in upper, lower or mixed case.
        QTest::newRow("upper") << "6BA7B810-9DAD-11D1-80B4-00C04FD430C8" << true;
        QTest::newRow("lower") << "6ba7b810-9dad-11d1-80b4-00c04fd430c8" << true;
        QTest::newRow("mixed") << "6Ba7B810-9dad-11D1-80b4-00c04fd430c8" << true;
        // Only the bare hyphenated 36-character form is accepted: braces, missing or moved
        // hyphens, a short value, a non-hex digit and the empty string are all refused.
        QTest::newRow("braces") << "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}" << false;
        QTest::newRow("no hyphens") << "6ba7b8109dad11d180b400c04fd430c8" << false;
        QTest::newRow("short") << "6ba7b810-9dad-11d1-80b4-00c04fd430c" << false;
        QTest::newRow("not hex") << "6ba7b810-9dad-11d1-80b4-00c04fd430cg" << false;
        QTest::newRow("hyphen misplaced") << "6ba7b8109-dad-11d1-80b4-00c04fd430c8" << false;
        QTest::newRow("empty") << "" << false;
    }

    void uuids()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        // The row text is pasted inside a JSON string without escaping, so rows must not contain
        // quotes or backslashes.
        const QByteArray doc = "{\"v\":\"" + text.toUtf8() + "\"}";
        QUuid got;
        const QString error =
            failureOf([&] { got = readMember(doc, [](const JsonReader& r) { return r.uuid(); }); });
        QCOMPARE(error.isEmpty(), ok);
        if (ok) {
            QCOMPARE(got, QUuid::fromString(text));
            // The writer emits upper-case digits, so every accepted row, lower and mixed case
            // included, writes back as its upper-cased text.
            QCOMPARE(json::uuid(got).toString(), text.toUpper());
        }
    }

    void base64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("bytes");
        // Empty text decodes to empty bytes and counts as success.
        QTest::newRow("empty") << "" << true << QByteArray();
        QTest::newRow("one byte") << "QQ==" << true << QByteArray("A");
        QTest::newRow("two bytes") << "QUI=" << true << QByteArray("AB");
        QTest::newRow("three bytes") << "QUJD" << true << QByteArray("ABC");
        QTest::newRow("binary") << "AP8Q" << true << QByteArray("\x00\xff\x10", 3);
        // Padding is required: "QQ" without "==" is refused although it would decode to one byte.
        QTest::newRow("padding missing") << "QQ" << false << QByteArray();
        QTest::newRow("line break") << "QUJD\nQUJD" << false << QByteArray();
        QTest::newRow("space") << "QUJ D" << false << QByteArray();
        // Only the standard alphabet is accepted; the URL-safe "-" and "_" are refused.
        QTest::newRow("url alphabet") << "_-8=" << false << QByteArray();
        QTest::newRow("stray character") << "QU*D" << false << QByteArray();
        QTest::newRow("padding inside") << "QQ==QUJD" << false << QByteArray();
        QTest::newRow("too much padding") << "Q===" << false << QByteArray();
    }

    void base64()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QByteArray, bytes);
        // The newline is written as the JSON escape \n so the document stays valid JSON and the
        // base64 reader, not the parser, receives a real line break.
        const QByteArray doc = "{\"v\":\"" + text.toUtf8().replace("\n", "\\n") + "\"}";
        QByteArray got;
        const QString error = failureOf(
            [&] { got = readMember(doc, [](const JsonReader& r) { return r.base64(); }); });
        QCOMPARE(error.isEmpty(), ok);
        if (ok) {
            QCOMPARE(got, bytes);
            // The writer reproduces the accepted text exactly, so every accepted row is already in
            // canonical padded form.
            QCOMPARE(json::base64(got).toString(), text);
        }
    }

    void scalarTypes_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ok");
        // No coercion between JSON types: 1 and "true" are not booleans, 3 is not a string, "0.5"
        // is not a number, and arrays and objects are not each other.
        QTest::newRow("bool true") << QByteArray("true") << "bool" << true;
        QTest::newRow("bool from 1") << QByteArray("1") << "bool" << false;
        QTest::newRow("bool from string") << QByteArray("\"true\"") << "bool" << false;
        QTest::newRow("string") << QByteArray("\"x\"") << "string" << true;
        QTest::newRow("string from number") << QByteArray("3") << "string" << false;
        // Integer literals pass as numbers.
        QTest::newRow("number from integer") << QByteArray("1") << "number" << true;
        QTest::newRow("number fraction") << QByteArray("0.25") << "number" << true;
        QTest::newRow("number from string") << QByteArray("\"0.5\"") << "number" << false;
        QTest::newRow("object from array") << QByteArray("[]") << "object" << false;
        QTest::newRow("array from object") << QByteArray("{}") << "array" << false;
    }

    void scalarTypes()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, kind);
        QFETCH(bool, ok);
        const QByteArray doc = "{\"v\":" + value + "}";
        const QString error = failureOf([&] {
            // Only whether the chosen accessor throws matters. The value read is discarded, and
            // the lambda returns 0 just so required has a result to hand back.
            readMember(doc, [&](const JsonReader& r) {
                if (kind == u"bool")
                    r.boolean();
                else if (kind == u"string")
                    r.string();
                else if (kind == u"number")
                    r.number();
                else if (kind == u"object")
                    r.object();
                else
                    r.array();
                return 0;
            });
        });
        QCOMPARE(error.isEmpty(), ok);
    }

    void requiredAndOptionalMembers()
    {
        // "n" is an explicit null, while "missing" is absent. optionalString yields nullopt for
        // both.
        const QJsonObject object = json::parseObject(R"({"s":"x","n":null,"i":3})");
        const JsonPath root;
        // The child path "outer" prefixes every path o reports, as in "outer.missing".
        const JsonPath child = root.key(QLatin1StringView("outer"));
        const QJsonValue value(object);
        const JsonObjectReader o(value, child);

        QCOMPARE(o.string(QLatin1StringView("s")), u"x"_s);
        QCOMPARE(o.optionalString(QLatin1StringView("n")), std::nullopt);
        QCOMPARE(o.optionalString(QLatin1StringView("missing")), std::nullopt);

        try {
            o.string(QLatin1StringView("missing"));
            QFAIL("missing member read");
        } catch (const DecodingError& e) {
            // An absent required member gives keyNotFound, and the path joins the parent and the
            // key with a dot.
            QCOMPARE(e.kind(), DecodingError::Kind::keyNotFound);
            QCOMPARE(e.path(), u"outer.missing"_s);
        }
        try {
            o.string(QLatin1StringView("n"));
            QFAIL("null member read");
        } catch (const DecodingError& e) {
            // A present but null member is valueNotFound, a different kind from an absent one.
            QCOMPARE(e.kind(), DecodingError::Kind::valueNotFound);
        }
        // An optional member of the wrong type is an error, not "absent".
        try {
            o.optionalString(QLatin1StringView("i"));
            QFAIL("wrong type read as absent");
        } catch (const DecodingError& e) {
            QCOMPARE(e.kind(), DecodingError::Kind::typeMismatch);
            // A message is the path, a colon and a space, then the description.
            QCOMPARE(e.message(), u"outer.i: expected a string"_s);
        }
    }

    void pathsNameArrayElements()
    {
        // The first element's "a" is an integer and reads. The second holds a string, so the
        // failure must name index 1.
        const QJsonObject object = json::parseObject(R"({"list":[{"a":1},{"a":"x"}]})");
        const JsonPath root;
        const QJsonValue value(object);
        const JsonObjectReader o(value, root);
        const QString error = failureOf([&] {
            o.required(QLatin1StringView("list"), [](const JsonReader& r) {
                return readArray(r, [](const JsonReader& e) {
                    // Each element gets its own object reader built from the element's path, which
                    // is how the index reaches the message.
                    return JsonObjectReader(e.value(), e.path())
                        .integer<int>(QLatin1StringView("a"));
                });
            });
        });
        // Paths chain a key, then [index], then .key.
        QCOMPARE(error, u"list[1].a: expected an integer"_s);
    }

    void documents_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        // Only an object root is accepted; an array root is refused like malformed text.
        QTest::newRow("object") << QByteArray("{}") << true;
        QTest::newRow("array root") << QByteArray("[]") << false;
        QTest::newRow("truncated") << QByteArray("{\"a\":") << false;
        // NaN is not a JSON literal, and 1e400 exceeds the double range; both are refused rather
        // than read as special values.
        QTest::newRow("NaN literal") << QByteArray("{\"a\":NaN}") << false;
        QTest::newRow("overflowing number") << QByteArray("{\"a\":1e400}") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // 5000 unclosed brackets; the row only requires that parsing fails with a DecodingError.
        QTest::newRow("deeply nested") << QByteArray(5000, '[') << false;
    }

    void documents()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        // Compares "refused" with the ok column; a refusal that is not a DecodingError escapes
        // failureOf and fails the test.
        QCOMPARE(failureOf([&] { json::parseObject(bytes); }).isEmpty(), ok);
    }

    void writingRefusesNonFiniteNumbers()
    {
        // NaN and infinity have no JSON form, so json::number throws EncodingError instead of
        // producing a value.
        QVERIFY_THROWS_EXCEPTION(EncodingError, json::number(qQNaN()));
        QVERIFY_THROWS_EXCEPTION(EncodingError, json::number(qInf()));
        QCOMPARE(json::number(-0.0).toDouble(), 0.0);
        // Negative zero is written as plain zero. signbit is needed because 0.0 == -0.0 compares
        // equal.
        QVERIFY(!std::signbit(json::number(-0.0).toDouble()));
    }

    void serializedKeysAreSorted()
    {
        // Keys are inserted with b before a and z before y, so the expected text shows sorting at
        // both levels.
        const QJsonObject o{{u"b"_s, 1}, {u"a"_s, QJsonObject{{u"z"_s, 1}, {u"y"_s, 2}}}};
        QCOMPARE(json::serialize(o, JsonFormat::compact),
                 QByteArray(R"({"a":{"y":2,"z":1},"b":1})"));
        const QByteArray indented = json::serialize(o, JsonFormat::indented);
        // Indented output has line breaks but keeps the same key order.
        QVERIFY(indented.contains('\n'));
        QVERIFY(indented.indexOf("\"a\"") < indented.indexOf("\"b\""));
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "TestJson.moc"
