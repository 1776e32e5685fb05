#pragma once

// Strict JSON reading and writing shared by every stored or transmitted record.
//
// Qt's own accessors quietly substitute defaults (toString() of a number is "",
// toInt() of a string is 0, QUuid accepts braces, the base64 decoder skips junk).
// Every record is read through JsonReader instead, which fails the whole
// document with a DecodingError naming the offending member's path.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <concepts>
#include <exception>
#include <limits>
#include <optional>

namespace vostrel {

// One step of the path from the document root to a value. Paths live on the
// stack of the decoder and are only turned into text when a read fails.
class JsonPath
{
public:
    JsonPath() = default;
    JsonPath key(QLatin1StringView name) const { return JsonPath(this, name, -1); }
    JsonPath index(qsizetype i) const { return JsonPath(this, {}, i); }

    // "pages[0].buttons[2].title"; empty for the root.
    QString toString() const;

private:
    JsonPath(const JsonPath* parent, QLatin1StringView key, qsizetype index)
        : m_parent(parent), m_key(key), m_index(index)
    {}

    const JsonPath* m_parent = nullptr;
    QLatin1StringView m_key;
    qsizetype m_index = -1;
};

class DecodingError : public std::exception
{
public:
    enum class Kind
    {
        keyNotFound,   // a required member is missing
        valueNotFound, // a required member is null
        typeMismatch,  // a value of the wrong JSON type
        dataCorrupted, // right type, unacceptable content (bad UUID, unknown case, ...)
    };

    DecodingError(Kind kind, QString path, QString description);

    Kind kind() const { return m_kind; }
    // Path of the member that failed, e.g. "pages[0].buttons[1].title"; empty for the root.
    const QString& path() const { return m_path; }
    const QString& description() const { return m_description; }
    // "pages[0].buttons[1].title: required member is missing"
    QString message() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_path;
    QString m_description;
    QByteArray m_what;
};

// Raised when a value cannot be represented in JSON (a non-finite number).
class EncodingError : public std::exception
{
public:
    explicit EncodingError(QString description);
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};

enum class JsonFormat
{
    compact,  // wire messages
    indented, // files: indented, keys sorted
};

// A JSON value at a known path, read strictly. All accessors throw DecodingError.
class JsonReader
{
public:
    JsonReader(const QJsonValue& value, const JsonPath& path) : m_value(value), m_path(path) {}

    const QJsonValue& value() const { return m_value; }
    const JsonPath& path() const { return m_path; }

    [[noreturn]] void fail(DecodingError::Kind kind, const QString& description) const;
    [[noreturn]] void typeMismatch(const char* expected) const;

    QJsonObject object() const;
    QJsonArray array() const;
    QString string() const;
    bool boolean() const;
    double number() const;
    QUuid uuid() const;
    QByteArray base64() const;
    qint64 int64() const;

    // A whole number within the range of T.
    template <std::integral T>
    T integer() const
    {
        const qint64 v = int64();
        if (v < qint64(std::numeric_limits<T>::min()) ||
            (v > 0 && quint64(v) > quint64(std::numeric_limits<T>::max())))
            outOfRange();
        return T(v);
    }

private:
    [[noreturn]] void outOfRange() const;

    const QJsonValue& m_value;
    const JsonPath& m_path;
};

// Member access on a JSON object at a known path.
class JsonObjectReader
{
public:
    // Fails with a type mismatch unless `value` is an object.
    JsonObjectReader(const QJsonValue& value, const JsonPath& path);

    const QJsonObject& object() const { return m_object; }
    const JsonPath& path() const { return m_path; }

    bool contains(QLatin1StringView key) const { return m_object.contains(key); }

    // Calls read(JsonReader) for a required member; missing or null fails.
    template <typename F>
    auto required(QLatin1StringView key, F&& read) const
    {
        const QJsonValue v = m_object.value(key);
        const JsonPath p = m_path.key(key);
        if (v.isUndefined())
            throw DecodingError(DecodingError::Kind::keyNotFound, p.toString(),
                                QStringLiteral("required member is missing"));
        if (v.isNull())
            throw DecodingError(DecodingError::Kind::valueNotFound, p.toString(),
                                QStringLiteral("required member is null"));
        return read(JsonReader(v, p));
    }

    // Calls read(JsonReader) for an optional member; missing or null gives nothing.
    template <typename F>
    auto optional(QLatin1StringView key, F&& read) const
        -> std::optional<decltype(read(std::declval<JsonReader>()))>
    {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        const JsonPath p = m_path.key(key);
        return read(JsonReader(v, p));
    }

    QString string(QLatin1StringView key) const;
    bool boolean(QLatin1StringView key) const;
    double number(QLatin1StringView key) const;
    QUuid uuid(QLatin1StringView key) const;
    QByteArray base64(QLatin1StringView key) const;
    template <std::integral T>
    T integer(QLatin1StringView key) const
    {
        return required(key, [](const JsonReader& r) { return r.template integer<T>(); });
    }

    std::optional<QString> optionalString(QLatin1StringView key) const;
    std::optional<bool> optionalBoolean(QLatin1StringView key) const;
    std::optional<QByteArray> optionalBase64(QLatin1StringView key) const;

private:
    QJsonObject m_object;
    const JsonPath& m_path;
};

// Reads every element of a required array member through read(JsonReader).
template <typename F>
auto readArray(const JsonReader& reader, F&& read)
{
    using T = decltype(read(std::declval<JsonReader>()));
    const QJsonArray array = reader.array();
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        const JsonPath p = reader.path().index(i);
        out.append(read(JsonReader(element, p)));
    }
    return out;
}

namespace json {

// Writing helpers. Numbers are checked: JSON has no NaN or infinity, and Qt
// would silently write them as null.
QJsonValue number(double value);
QJsonValue uuid(const QUuid& id);
QJsonValue base64(const QByteArray& bytes);

// Parses a whole document whose root must be an object. Syntax errors throw
// DecodingError with kind dataCorrupted.
QJsonObject parseObject(const QByteArray& bytes);
QByteArray serialize(const QJsonObject& object, JsonFormat format);

bool isCanonicalUuidString(QStringView text);

} // namespace json

// Reads a whole JSON document holding one record; throws DecodingError.
template <typename T>
T decodeDocument(const QByteArray& bytes)
{
    const QJsonObject object = json::parseObject(bytes);
    const JsonPath root;
    const QJsonValue value(object);
    return T::fromJson(JsonReader(value, root));
}

// Writes one record as a JSON document; throws EncodingError.
template <typename T>
QByteArray encodeDocument(const T& value, JsonFormat format)
{
    return json::serialize(value.toJson(), format);
}

} // namespace vostrel
