/*
 * Prepares and sends the HTTP requests of web-request actions. makeRequest checks the address and
 * the header rows and turns them into a QNetworkRequest with method and body, or into a Failure.
 * run sends that request through the one shared manager and arms a timer for the whole request. It
 * throws away the response body and, when the reply finishes, completes with the status code or a
 * Failure. The reply and the timer are children of the completion's guard object, so they are
 * deleted with it; their handlers are connected with that guard as context. Cancelling the
 * operation aborts the reply.
 */
#include "services/WebRequestRunner.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace vostrel {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("Vostrel", text);
}

// Used on both the header name and the value, since either could split the header.
bool containsLineBreakOrNull(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

// Strips only spaces and tabs, unlike QString::trimmed. A name such as "X-Token\n" therefore keeps
// its line break and is rejected as invalid, rather than being silently cleaned. "  X-Token\t"
// becomes "X-Token".
QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin) == u' ' || text.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// The prefix test limits JSON to a top-level object or array. The parse then checks the UTF-8
// bytes that will be sent. "[1,2" starts like JSON but fails to parse, so it is sent as plain
// text.
bool looksLikeJson(const QString& body, const QByteArray& bytes)
{
    const QString trimmed = body.trimmed();
    if (!trimmed.startsWith(u'{') && !trimmed.startsWith(u'['))
        return false;
    QJsonParseError error;
    QJsonDocument::fromJson(bytes, &error);
    return error.error == QJsonParseError::NoError;
}

QString timedOut()
{
    return translated(QT_TRANSLATE_NOOP("Vostrel", "The request timed out."));
}

// Our own words for a failed transfer: Qt's texts name the address.
QString transportDescription(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return translated(QT_TRANSLATE_NOOP("Vostrel", "Could not connect to the server."));
    case QNetworkReply::RemoteHostClosedError:
        return translated(QT_TRANSLATE_NOOP("Vostrel", "The network connection was lost."));
    case QNetworkReply::HostNotFoundError:
        return translated(QT_TRANSLATE_NOOP(
            "Vostrel", "A server with the specified hostname could not be found."));
    case QNetworkReply::TimeoutError:
    // An aborted transfer, such as one stopped by the idle transfer timeout that run sets, reports
    // OperationCanceledError, so it reads as a timeout.
    case QNetworkReply::OperationCanceledError:
        return timedOut();
    case QNetworkReply::SslHandshakeFailedError:
        return translated(QT_TRANSLATE_NOOP(
            "Vostrel",
            "An SSL error has occurred and a secure connection to the server cannot be made."));
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return translated(
            QT_TRANSLATE_NOOP("Vostrel", "The Internet connection appears to be offline."));
    case QNetworkReply::TooManyRedirectsError:
        return translated(QT_TRANSLATE_NOOP("Vostrel", "There were too many redirects."));
    case QNetworkReply::InsecureRedirectError:
        return translated(QT_TRANSLATE_NOOP(
            "Vostrel", "The server redirected to an address that is not secure."));
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return translated(QT_TRANSLATE_NOOP("Vostrel", "Could not connect to the proxy server."));
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return translated(QT_TRANSLATE_NOOP("Vostrel", "The server's answer could not be read."));
    // Every error not listed, including network and content errors, gets this generic sentence.
    default:
        return translated(QT_TRANSLATE_NOOP("Vostrel", "The request could not be completed."));
    }
}

// Failures Qt reports for an answer the server did give: the status decides.
bool isAnswer(QNetworkReply::NetworkError error)
{
    // Relies on Qt numbering its content errors (HTTP 4xx answers) and server errors (HTTP 5xx
    // answers) in contiguous blocks. Network, proxy and protocol errors lie outside these blocks
    // and count as transport failures.
    return error == QNetworkReply::NoError ||
           (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError);
}

} // namespace

// The QPointer turns null when the manager is deleted, for instance along with its application
// parent. The next call then builds a new manager instead of using a dangling pointer.
QNetworkAccessManager& WebRequestRunner::session()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        // Replies are not deleted on finish here because run makes each one a child of its
        // completion guard, which controls its lifetime.
        manager->setAutoDeleteReplies(false);
    }
    return *manager;
}

std::variant<WebRequestRunner::PreparedRequest, WebRequestFailure>
WebRequestRunner::makeRequest(const WebRequest& webRequest)
{
    QString address = webRequest.url.trimmed();
    if (!address.contains(u"://"))
        address.prepend(u"https://");
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return Failure::invalidURL();
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return Failure::invalidURL();
    if (url.host(QUrl::FullyEncoded).isEmpty())
        return Failure::invalidURL();

    PreparedRequest prepared;
    QNetworkRequest& request = prepared.request;
    request.setUrl(url);
    request.setRawHeader("User-Agent", "Vostrel");

    // The method's numeric value indexes this array, so the WebRequest::Method values must run 0
    // to 4 in this order.
    static constexpr std::array<const char*, 5> methods = {"GET", "POST", "PUT", "PATCH", "DELETE"};
    prepared.method = methods[std::size_t(webRequest.method)];

    bool hasContentType = false;
    for (const WebRequest::Header& header : webRequest.headers) {
        const QString name = trimmedSpacesAndTabs(header.name);
        if (name.isEmpty())
            continue;
        // A line break would end the header early and start another one.
        if (containsLineBreakOrNull(name) || containsLineBreakOrNull(header.value))
            return Failure::invalidHeader();
        if (name.compare(u"Content-Type", Qt::CaseInsensitive) == 0)
            hasContentType = true;
        // Runs after the default User-Agent is set, so a row named User-Agent replaces it. A later
        // row of the same name replaces an earlier one.
        request.setRawHeader(name.toUtf8(), header.value.toUtf8());
    }

    // A GET never sends a body. Another method with an empty body sends no body and gets no
    // Content-Type.
    if (webRequest.method != WebRequest::Method::get && !webRequest.body.isEmpty()) {
        prepared.body = webRequest.body.toUtf8();
        if (!hasContentType) {
            // A body of {"a":1} is sent as application/json, and a body of hello as text/plain.
            request.setRawHeader("Content-Type", looksLikeJson(webRequest.body, prepared.body)
                                                     ? QByteArray("application/json")
                                                     : QByteArray("text/plain; charset=utf-8"));
        }
    }
    // Each request goes to the network and nothing is stored in Qt's cache, so a repeated action
    // never gets a stored answer.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return prepared;
}

Operation WebRequestRunner::run(const WebRequest& webRequest, QObject* context,
                                Completion<int>::Callback done, Limits limits)
{
    const Completion<int> completion(context, std::move(done));
    auto made = makeRequest(webRequest);
    // An invalid request completes with its failure before any network work starts.
    if (const Failure* failure = std::get_if<Failure>(&made)) {
        completion.complete(*failure);
        return completion.operation();
    }
    PreparedRequest& prepared = std::get<PreparedRequest>(made);
    // The idle limit in milliseconds: the default 10 s gives 10000.
    prepared.request.setTransferTimeout(int(limits.idle.count()));

    QNetworkAccessManager& manager = session();
    QNetworkReply* reply =
        prepared.method == "GET"
            ? manager.get(prepared.request)
            : manager.sendCustomRequest(prepared.request, prepared.method, prepared.body);
    // Dies with the operation; aborted if it still runs then.
    reply->setParent(completion.guard());

    // Completes with the timeout failure before aborting the reply, so the outcome is already set
    // when the abort ends the transfer.
    auto* overall = new QTimer(completion.guard());
    overall->setSingleShot(true);
    QObject::connect(overall, &QTimer::timeout, completion.guard(), [=] {
        completion.complete(Failure::transport(timedOut()));
        reply->abort();
    });
    overall->start(limits.total);

    // The body is not wanted: read it away so it never piles up.
    QObject::connect(reply, &QNetworkReply::readyRead, completion.guard(),
                     [reply] { reply->skip(reply->bytesAvailable()); });
    QObject::connect(reply, &QNetworkReply::finished, completion.guard(), [=] {
        // Stops the overall timer so it cannot fire after the reply has finished.
        overall->stop();
        const QNetworkReply::NetworkError error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!isAnswer(error)) {
            completion.complete(Failure::transport(transportDescription(error)));
            return;
        }
        // A missing status gives code 0, which becomes Failure::status(0). A 404 answer becomes
        // Failure::status(404), and 204 completes with 204.
        const int code = status.isValid() ? status.toInt() : 0;
        if (code >= 200 && code <= 399)
            completion.complete(code);
        else
            completion.complete(Failure::status(code));
    });
    // Cancelling aborts the transfer. The reply is still deleted with the guard.
    completion.onCancel([reply] { reply->abort(); });
    return completion.operation();
}

} // namespace vostrel
