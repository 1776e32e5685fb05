/*
 * Reads and writes the JSON of the wire records. JsonReader wraps one value and its JsonPath; each
 * typed accessor checks the JSON type and throws DecodingError carrying the printed path.
 * JsonObjectReader requires an object and reads its members by key through the same accessors. The
 * json namespace writes the spellings the readers accept: uppercase UUIDs without braces, padded
 * base64, and zero without a sign. parseObject is the entry point for raw bytes.
 */
#include "model/Json.h"

#include <QJsonDocument>
#include <QList>
#include <QVariant>

#include <cmath>

namespace vostrel {

// Walks up from this node and stops before the root, which has no parent; prepending puts the
// chain in root-first order. For the chain key "pages", index 2, key "id", the result is
// "pages[2].id". A dot is added only before a key that has text in front of it, so an index never
// gets one.
QString JsonPath::toString() const
{
    QList<const JsonPath*> chain;
    for (const JsonPath* p = this; p && p->m_parent; p = p->m_parent)
        chain.prepend(p);
    QString out;
    for (const JsonPath* p : chain) {
        if (p->m_index >= 0) {
            out += u'[' + QString::number(p->m_index) + u']';
        } else {
            if (!out.isEmpty())
                out += u'.';
            out += p->m_key;
        }
    }
    return out;
}

// m_what is built from message(), which reads m_path and m_description, so those two members must
// be declared before m_what.
DecodingError::DecodingError(Kind kind, QString path, QString description)
    : m_kind(kind), m_path(std::move(path)), m_description(std::move(description)),
      m_what(message().toUtf8())
{}

// The path is empty for whole-document errors, such as those from parseObject.
QString DecodingError::message() const
{
    if (m_path.isEmpty())
        return m_description;
    return m_path + QStringLiteral(": ") + m_description;
}

EncodingError::EncodingError(QString description)
    : m_description(std::move(description)), m_what(m_description.toUtf8())
{}

// Always throws, so every accessor that calls it never returns a value for bad input.
void JsonReader::fail(DecodingError::Kind kind, const QString& description) const
{
    throw DecodingError(kind, m_path.toString(), description);
}

void JsonReader::typeMismatch(const char* expected) const
{
    fail(DecodingError::Kind::typeMismatch, QStringLiteral("expected ") + QLatin1String(expected));
}

void JsonReader::outOfRange() const
{
    fail(DecodingError::Kind::dataCorrupted,
         QStringLiteral("number does not fit the member's range"));
}

QJsonObject JsonReader::object() const
{
    if (!m_value.isObject())
        typeMismatch("an object");
    return m_value.toObject();
}

QJsonArray JsonReader::array() const
{
    if (!m_value.isArray())
        typeMismatch("an array");
    return m_value.toArray();
}

QString JsonReader::string() const
{
    if (!m_value.isString())
        typeMismatch("a string");
    return m_value.toString();
}

bool JsonReader::boolean() const
{
    if (!m_value.isBool())
        typeMismatch("true or false");
    return m_value.toBool();
}

double JsonReader::number() const
{
    if (!m_value.isDouble())
        typeMismatch("a number");
    const double d = m_value.toDouble();
    // The parser refuses NaN and overflowing literals; keep the guarantee here too.
    if (!std::isfinite(d))
        fail(DecodingError::Kind::dataCorrupted, QStringLiteral("number is not finite"));
    return d;
}

// Under this rule, 1e19 is whole but outside 64 bits and ends in outOfRange, while 1.5 is refused
// as not whole.
qint64 JsonReader::int64() const
{
    if (!m_value.isDouble())
        typeMismatch("an integer");
    // Qt keeps integer literals that fit 64 bits exactly, and turns every other
    // number that is whole and inside 64 bits as a double into an integer too.
    // Only -2^63 can be such a double rounded from a longer number
    // (-9223372036854775809 reads as -2^63): the text is gone, so that one
    // value is refused rather than read as another number.
    const QVariant v = m_value.toVariant();
    if (v.typeId() == QMetaType::LongLong) {
        const qint64 n = v.toLongLong();
        if (n == std::numeric_limits<qint64>::min())
            outOfRange();
        return n;
    }
    const double d = m_value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d)
        fail(DecodingError::Kind::dataCorrupted, QStringLiteral("expected a whole number"));
    // A whole double that reaches here lies outside 64 bits.
    outOfRange();
}

// The strict check comes first because QUuid::fromString also accepts other spellings, braces
// among them. Hex digits may be in either case.
QUuid JsonReader::uuid() const
{
    const QString text = string();
    if (!json::isCanonicalUuidString(text))
        fail(DecodingError::Kind::dataCorrupted, QStringLiteral("not a valid UUID string"));
    return QUuid::fromString(text);
}

QByteArray JsonReader::base64() const
{
    const QString text = string();
    // Standard alphabet, "=" padding required, nothing else: the only accepted
    // spelling is the one our own encoder produces for the decoded bytes.
    const QByteArray ascii = text.toLatin1();
    // The decoded bytes must re-encode to exactly the input. "QQ==" gives "A" and passes, but
    // "QR==" also decodes to "A" and is refused because it re-encodes as "QQ==". Input whose
    // length is not a multiple of 4 never reaches the decoder.
    bool ok = ascii.size() % 4 == 0 && text.size() == ascii.size();
    QByteArray decoded;
    if (ok) {
        auto result =
            QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
        ok = result.decodingStatus == QByteArray::Base64DecodingStatus::Ok &&
             result.decoded.toBase64() == ascii;
        decoded = std::move(result.decoded);
    }
    if (!ok)
        fail(DecodingError::Kind::dataCorrupted, QStringLiteral("not valid base64 data"));
    return decoded;
}

// Throws typeMismatch for a non-object, so a constructed reader always holds an object.
JsonObjectReader::JsonObjectReader(const QJsonValue& value, const JsonPath& path)
    : m_object(JsonReader(value, path).object()), m_path(path)
{}

// Each keyed accessor hands the member to the matching JsonReader accessor, so type rules and
// error kinds are the same as for a single value.
QString JsonObjectReader::string(QLatin1StringView key) const
{
    return required(key, [](const JsonReader& r) { return r.string(); });
}

bool JsonObjectReader::boolean(QLatin1StringView key) const
{
    return required(key, [](const JsonReader& r) { return r.boolean(); });
}

double JsonObjectReader::number(QLatin1StringView key) const
{
    return required(key, [](const JsonReader& r) { return r.number(); });
}

QUuid JsonObjectReader::uuid(QLatin1StringView key) const
{
    return required(key, [](const JsonReader& r) { return r.uuid(); });
}

QByteArray JsonObjectReader::base64(QLatin1StringView key) const
{
    return required(key, [](const JsonReader& r) { return r.base64(); });
}

std::optional<QString> JsonObjectReader::optionalString(QLatin1StringView key) const
{
    return optional(key, [](const JsonReader& r) { return r.string(); });
}

std::optional<bool> JsonObjectReader::optionalBoolean(QLatin1StringView key) const
{
    return optional(key, [](const JsonReader& r) { return r.boolean(); });
}

std::optional<QByteArray> JsonObjectReader::optionalBase64(QLatin1StringView key) const
{
    return optional(key, [](const JsonReader& r) { return r.base64(); });
}

namespace json {

QJsonValue number(double value)
{
    if (!std::isfinite(value))
        throw EncodingError(QStringLiteral("a non-finite number cannot be written as JSON"));
    // -0.0 compares equal to 0.0 and is written as 0, the same way Hasher treats the two.
    return QJsonValue(value == 0.0 ? 0.0 : value);
}

QJsonValue uuid(const QUuid& id)
{
    // Gives the 8-4-4-4-12 form without braces, which isCanonicalUuidString accepts.
    return QJsonValue(id.toString(QUuid::WithoutBraces).toUpper());
}

QJsonValue base64(const QByteArray& bytes)
{
    return QJsonValue(QString::fromLatin1(bytes.toBase64()));
}

QJsonObject parseObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Syntax errors are reported as dataCorrupted with an empty path. A valid document whose top
    // level is not an object is reported as typeMismatch.
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(DecodingError::Kind::dataCorrupted, QString(),
                            QStringLiteral("the data is not valid JSON (%1 at offset %2)")
                                .arg(error.errorString())
                                .arg(error.offset));
    if (!document.isObject())
        throw DecodingError(DecodingError::Kind::typeMismatch, QString(),
                            QStringLiteral("expected an object"));
    return document.object();
}

QByteArray serialize(const QJsonObject& object, JsonFormat format)
{
    // QJsonObject keeps its keys sorted, so both forms come out with sorted keys.
    return QJsonDocument(object).toJson(format == JsonFormat::compact ? QJsonDocument::Compact
                                                                      : QJsonDocument::Indented);
}

bool isCanonicalUuidString(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text[i];
        // Offsets 8, 13, 18 and 23 are the hyphens of the 8-4-4-4-12 layout; every other character
        // must be a hex digit.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                     (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace json

} // namespace vostrel
