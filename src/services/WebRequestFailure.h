#pragma once

// How a web request can fail, with the text the user sees.
// WebRequestRunner::Failure names this type.

#include <QString>

namespace vostrel {

class WebRequestFailure
{
public:
    enum class Kind
    {
        status,        // the server answered outside 200...399 (0: not an HTTP answer)
        transport,     // the request did not complete: the description of why
        invalidURL,    // not an http or https address with a host
        invalidHeader, // a header name or value holds a line break or a null character
    };

    static WebRequestFailure status(int code) { return {Kind::status, code, {}}; }
    static WebRequestFailure transport(const QString& description)
    {
        return {Kind::transport, 0, description};
    }
    static WebRequestFailure invalidURL() { return {Kind::invalidURL, 0, {}}; }
    static WebRequestFailure invalidHeader() { return {Kind::invalidHeader, 0, {}}; }

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_status; }
    const QString& description() const { return m_description; }

    QString userText() const;

    // The lower-case standard phrase of an HTTP status code ("not found"), or
    // the phrase of its class for a code the standards do not name.
    static QString reasonPhrase(int code);

    bool operator==(const WebRequestFailure&) const = default;

private:
    WebRequestFailure(Kind kind, int status, const QString& description)
        : m_kind(kind), m_status(status), m_description(description)
    {}

    Kind m_kind;
    int m_status;
    QString m_description;
};

} // namespace vostrel
