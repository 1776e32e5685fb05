/*
 * Turns a failed web request into the translated sentence the user sees. reasonPhrase looks a
 * status code up in a fixed table of standard phrases and otherwise falls back to the phrase of
 * the code's hundred-class. userText picks its wording by the failure's kind and puts the status
 * and its phrase into the status sentence. Every literal is marked with QT_TRANSLATE_NOOP under
 * "Vostrel" so it is extracted for translation, and it is translated when it is used.
 */
#include "services/WebRequestFailure.h"

#include <QCoreApplication>

namespace vostrel {

namespace {

// The context must match the one in the QT_TRANSLATE_NOOP markers; with any other context no
// translation is found, and QCoreApplication::translate returns the English source text.
QString translated(const char* text)
{
    return QCoreApplication::translate("Vostrel", text);
}

// One table row: a status code and the untranslated source text, which points at a string literal
// that lives for the whole program.
struct Phrase
{
    int code;
    const char* text;
};

// Our own table of the standard phrases: a server's reason phrase is never shown.
constexpr Phrase phrases[] = {
    {100, QT_TRANSLATE_NOOP("Vostrel", "continue")},
    {101, QT_TRANSLATE_NOOP("Vostrel", "switching protocols")},
    {102, QT_TRANSLATE_NOOP("Vostrel", "processing")},
    {103, QT_TRANSLATE_NOOP("Vostrel", "early hints")},
    {200, QT_TRANSLATE_NOOP("Vostrel", "no error")},
    {201, QT_TRANSLATE_NOOP("Vostrel", "created")},
    {202, QT_TRANSLATE_NOOP("Vostrel", "accepted")},
    {203, QT_TRANSLATE_NOOP("Vostrel", "non-authoritative information")},
    {204, QT_TRANSLATE_NOOP("Vostrel", "no content")},
    {205, QT_TRANSLATE_NOOP("Vostrel", "reset content")},
    {206, QT_TRANSLATE_NOOP("Vostrel", "partial content")},
    {207, QT_TRANSLATE_NOOP("Vostrel", "multi-status")},
    {208, QT_TRANSLATE_NOOP("Vostrel", "already reported")},
    {226, QT_TRANSLATE_NOOP("Vostrel", "IM used")},
    {300, QT_TRANSLATE_NOOP("Vostrel", "multiple choices")},
    {301, QT_TRANSLATE_NOOP("Vostrel", "moved permanently")},
    {302, QT_TRANSLATE_NOOP("Vostrel", "found")},
    {303, QT_TRANSLATE_NOOP("Vostrel", "see other")},
    {304, QT_TRANSLATE_NOOP("Vostrel", "not modified")},
    {305, QT_TRANSLATE_NOOP("Vostrel", "use proxy")},
    {307, QT_TRANSLATE_NOOP("Vostrel", "temporary redirect")},
    {308, QT_TRANSLATE_NOOP("Vostrel", "permanent redirect")},
    {400, QT_TRANSLATE_NOOP("Vostrel", "bad request")},
    {401, QT_TRANSLATE_NOOP("Vostrel", "unauthorized")},
    {402, QT_TRANSLATE_NOOP("Vostrel", "payment required")},
    {403, QT_TRANSLATE_NOOP("Vostrel", "forbidden")},
    {404, QT_TRANSLATE_NOOP("Vostrel", "not found")},
    {405, QT_TRANSLATE_NOOP("Vostrel", "method not allowed")},
    {406, QT_TRANSLATE_NOOP("Vostrel", "not acceptable")},
    {407, QT_TRANSLATE_NOOP("Vostrel", "proxy authentication required")},
    {408, QT_TRANSLATE_NOOP("Vostrel", "request timed out")},
    {409, QT_TRANSLATE_NOOP("Vostrel", "conflict")},
    {410, QT_TRANSLATE_NOOP("Vostrel", "no longer exists")},
    {411, QT_TRANSLATE_NOOP("Vostrel", "length required")},
    {412, QT_TRANSLATE_NOOP("Vostrel", "precondition failed")},
    {413, QT_TRANSLATE_NOOP("Vostrel", "request too large")},
    {414, QT_TRANSLATE_NOOP("Vostrel", "requested URL too long")},
    {415, QT_TRANSLATE_NOOP("Vostrel", "unsupported media type")},
    {416, QT_TRANSLATE_NOOP("Vostrel", "requested range not satisfiable")},
    {417, QT_TRANSLATE_NOOP("Vostrel", "expectation failed")},
    {418, QT_TRANSLATE_NOOP("Vostrel", "I'm a teapot")},
    {421, QT_TRANSLATE_NOOP("Vostrel", "misdirected request")},
    {422, QT_TRANSLATE_NOOP("Vostrel", "unprocessable content")},
    {423, QT_TRANSLATE_NOOP("Vostrel", "locked")},
    {424, QT_TRANSLATE_NOOP("Vostrel", "failed dependency")},
    {425, QT_TRANSLATE_NOOP("Vostrel", "too early")},
    {426, QT_TRANSLATE_NOOP("Vostrel", "upgrade required")},
    {428, QT_TRANSLATE_NOOP("Vostrel", "precondition required")},
    {429, QT_TRANSLATE_NOOP("Vostrel", "too many requests")},
    {431, QT_TRANSLATE_NOOP("Vostrel", "request header fields too large")},
    {451, QT_TRANSLATE_NOOP("Vostrel", "unavailable for legal reasons")},
    {500, QT_TRANSLATE_NOOP("Vostrel", "internal server error")},
    {501, QT_TRANSLATE_NOOP("Vostrel", "unimplemented")},
    {502, QT_TRANSLATE_NOOP("Vostrel", "bad gateway")},
    {503, QT_TRANSLATE_NOOP("Vostrel", "service unavailable")},
    {504, QT_TRANSLATE_NOOP("Vostrel", "gateway timed out")},
    {505, QT_TRANSLATE_NOOP("Vostrel", "HTTP version not supported")},
    {506, QT_TRANSLATE_NOOP("Vostrel", "variant also negotiates")},
    {507, QT_TRANSLATE_NOOP("Vostrel", "insufficient storage")},
    {508, QT_TRANSLATE_NOOP("Vostrel", "loop detected")},
    {510, QT_TRANSLATE_NOOP("Vostrel", "not extended")},
    {511, QT_TRANSLATE_NOOP("Vostrel", "network authentication required")},
};

} // namespace

// Scans the table in order and translates the first row with a matching code; each code appears
// once. For example, 404 gives "not found", while 299 is not in the table and falls through to the
// class check, giving "success".
QString WebRequestFailure::reasonPhrase(int code)
{
    for (const Phrase& phrase : phrases) {
        if (phrase.code == code)
            return translated(phrase.text);
    }
    // The ranges are half-open per hundred, so 199 is still "informational" and 200 is no longer.
    if (code >= 100 && code < 200)
        return translated(QT_TRANSLATE_NOOP("Vostrel", "informational"));
    if (code >= 200 && code < 300)
        return translated(QT_TRANSLATE_NOOP("Vostrel", "success"));
    if (code >= 300 && code < 400)
        return translated(QT_TRANSLATE_NOOP("Vostrel", "redirected"));
    if (code >= 400 && code < 500)
        return translated(QT_TRANSLATE_NOOP("Vostrel", "client error"));
    if (code >= 500 && code < 600)
        return translated(QT_TRANSLATE_NOOP("Vostrel", "server error"));
    // Codes outside 100 to 599 also read "server error". That includes 0, the status of a failure
    // with no HTTP answer.
    return translated(QT_TRANSLATE_NOOP("Vostrel", "server error"));
}

// Builds the sentence for this failure's kind. The status and invalid kinds translate fixed texts
// here. The transport kind returns its stored description unchanged, so whoever creates it
// supplies the final wording.
QString WebRequestFailure::userText() const
{
    switch (m_kind) {
    case Kind::status:
        // The first arg fills %1 with the number and the second fills %2 with the phrase, so
        // status 404 reads "The server answered with status 404 (not found)."
        return translated(QT_TRANSLATE_NOOP("Vostrel", "The server answered with status %1 (%2)."))
            .arg(m_status)
            .arg(reasonPhrase(m_status));
    case Kind::transport:
        return m_description;
    case Kind::invalidURL:
        return translated(QT_TRANSLATE_NOOP("Vostrel", "The web address is invalid."));
    case Kind::invalidHeader:
        return translated(QT_TRANSLATE_NOOP(
            "Vostrel", "A header of the request contains a line break or a null character."));
    }
    // Reached only for a Kind value outside the four enumerators, and gives an empty string.
    return {};
}

} // namespace vostrel
