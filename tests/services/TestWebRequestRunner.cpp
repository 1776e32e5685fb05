// Sends web requests to an HTTP server of the test's own on the loopback
// interface, which records each request as it arrived on the wire.

#include "services/WebRequestRunner.h"
#include "support/HttpRecorder.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace vostrel;
using vostrel::test::HttpRecorder;
using vostrel::test::Recorded;
using namespace Qt::StringLiterals;

namespace {

// Fills a Header field by field so the data tables can build a row in one expression.
WebRequest::Header header(const QString& name, const QString& value)
{
    WebRequest::Header h;
    h.name = name;
    h.value = value;
    return h;
}

// Starts one request through WebRequestRunner::run, passing nullptr as the second argument and a
// callback that stores the result. It then processes events until that result arrives or 30
// seconds pass. An empty optional means nothing arrived in time.
std::optional<Result<int>> send(const WebRequest& request,
                                WebRequestRunner::Limits limits = WebRequestRunner::Limits())
{
    std::optional<Result<int>> result;
    WebRequestRunner::run(
        request, nullptr, [&](const Result<int>& r) { result = r; }, limits);
    // The callback must be delivered later from the event loop. A result that is already set here
    // means run() completed inside the call, and qFatal then stops the whole test run.
    if (result)
        qFatal("a result arrived inside the call that started the request");
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 30000);
    return result;
}

// Reduces a result to one comparable string. That is the integer value on success (the HTTP status
// in these tests), the user-facing error text on failure, or "(no result)" when send() timed out.
QString outcome(const std::optional<Result<int>>& result)
{
    if (!result)
        return u"(no result)"_s;
    return *result ? QString::number(result->value()) : result->error().userText();
}

using Headers = QList<WebRequest::Header>;
using Expected = QList<QPair<QByteArray, QByteArray>>; // header -> value; empty value: absent

} // namespace

// Registers WebRequest::Method as a metatype so QTest::addColumn and QFETCH can carry it in a data
// column.
Q_DECLARE_METATYPE(WebRequest::Method)

class TestWebRequestRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("sent"); // empty: refused

        QTest::newRow("bare host gets https")
            << u"example.com/a?b=c"_s << u"https://example.com/a?b=c"_s;
        QTest::newRow("scheme kept") << u"http://example.com"_s << u"http://example.com"_s;
        QTest::newRow("trimmed first")
            << u" \t https://example.com/x \n"_s << u"https://example.com/x"_s;
        QTest::newRow("upper-case scheme") << u"HTTP://example.com/"_s << u"http://example.com/"_s;
        QTest::newRow("port kept") << u"localhost:8080/x"_s << u"https://localhost:8080/x"_s;
        QTest::newRow("other scheme") << u"ftp://example.com"_s << QString();
        QTest::newRow("custom scheme") << u"vostrel://open"_s << QString();
        QTest::newRow("no host") << u"https:///path"_s << QString();
        QTest::newRow("nothing after the scheme") << u"https://"_s << QString();
        QTest::newRow("space inside") << u"https://exa mple.com"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    // makeRequest returns a variant holding either a WebRequestFailure or a PreparedRequest. A
    // refused address must carry the one fixed message, and an accepted one the normalized URL
    // string.
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, sent);
        WebRequest request;
        request.url = address;
        const auto made = WebRequestRunner::makeRequest(request);
        if (sent.isEmpty()) {
            QVERIFY(std::holds_alternative<WebRequestFailure>(made));
            QCOMPARE(std::get<WebRequestFailure>(made).userText(),
                     u"The web address is invalid."_s);
        } else {
            QVERIFY(std::holds_alternative<WebRequestRunner::PreparedRequest>(made));
            QCOMPARE(std::get<WebRequestRunner::PreparedRequest>(made).request.url().toString(),
                     sent);
        }
    }

    // Each row gives the method, header rows and body, then what the recorder must have seen. That
    // is the verb in the request line, each expected header with exactly one value (an empty value
    // meaning the header is absent), and the body bytes.
    void requestsOnTheWire_data()
    {
        QTest::addColumn<WebRequest::Method>("method");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<Expected>("expected");
        QTest::addColumn<QByteArray>("sentBody");

        using M = WebRequest::Method;
        const QByteArray json = "application/json";
        const QByteArray text = "text/plain; charset=utf-8";
        // GET drops the body even though one is set, sends no Content-Type, and carries the
        // runner's default User-Agent.
        QTest::newRow("GET sends no body and no type")
            << M::get << Headers{} << u"{\"a\":1}"_s << QByteArray("GET")
            << Expected{{"content-type", {}}, {"user-agent", "Vostrel"}} << QByteArray();
        // Leading spaces do not stop the body from being typed as JSON, and the body is still sent
        // byte for byte with those spaces.
        QTest::newRow("JSON array with leading spaces")
            << M::post << Headers{} << u"  [1, 2]"_s << QByteArray("POST")
            << Expected{{"content-type", json}} << QByteArray("  [1, 2]");
        QTest::newRow("JSON object")
            << M::put << Headers{} << u"{\"on\": true}\n"_s << QByteArray("PUT")
            << Expected{{"content-type", json}} << QByteArray("{\"on\": true}\n");
        // Going by these two rows, the JSON type needs a body starting with a bracket or brace
        // that also parses. "42" lacks the bracket and "{oops" fails to parse, so both are sent as
        // UTF-8 text.
        QTest::newRow("a bare number is text")
            << M::post << Headers{} << u"42"_s << QByteArray("POST")
            << Expected{{"content-type", text}} << QByteArray("42");
        QTest::newRow("a brace that is no JSON is text")
            << M::patch << Headers{} << u"{oops"_s << QByteArray("PATCH")
            << Expected{{"content-type", text}} << QByteArray("{oops");
        // The body QString goes out as UTF-8: the two accented letters become two bytes each and
        // the emoji four.
        QTest::newRow("UTF-8 body") << M::post << Headers{} << u"gr\u00FC\u00DF \U0001F600"_s
                                    << QByteArray("POST") << Expected{{"content-type", text}}
                                    << QByteArray("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80");
        QTest::newRow("DELETE with a body")
            << M::delete_ << Headers{} << u"x"_s << QByteArray("DELETE")
            << Expected{{"content-type", text}} << QByteArray("x");
        // A user-given Content-Type in any letter case replaces the detected one, and the recorder
        // sees exactly one value.
        QTest::newRow("own content type in any case")
            << M::post << Headers{header(u"content-TYPE"_s, u"text/csv"_s)} << u"[1]"_s
            << QByteArray("POST") << Expected{{"content-type", "text/csv"}} << QByteArray("[1]");
        // Spaces and tabs are trimmed from the name but kept in the value. The recorder is queried
        // by the lowercase name.
        QTest::newRow("names trimmed, values as entered")
            << M::get << Headers{header(u" \tX-Token\t "_s, u" abc "_s)} << QString()
            << QByteArray("GET") << Expected{{"x-token", " abc "}} << QByteArray();
        // A name that is blank after trimming drops the whole row, value included.
        // requestsOnTheWire checks that no header carries "lost".
        QTest::newRow("blank name left out")
            << M::get << Headers{header(u"  "_s, u"lost"_s), header(u"X-Kept"_s, u"1"_s)}
            << QString() << QByteArray("GET") << Expected{{"x-kept", "1"}} << QByteArray();
        // Names that differ only in case collapse to the last row's value, so a single header is
        // sent.
        QTest::newRow("later row wins")
            << M::get << Headers{header(u"X-Mode"_s, u"first"_s), header(u"x-mode"_s, u"second"_s)}
            << QString() << QByteArray("GET") << Expected{{"x-mode", "second"}} << QByteArray();
        QTest::newRow("own user agent")
            << M::get << Headers{header(u"User-Agent"_s, u"Mine/1"_s)} << QString()
            << QByteArray("GET") << Expected{{"user-agent", "Mine/1"}} << QByteArray();
    }

    // Sends to a fresh recorder and requires status 200 and exactly one recorded request. It then
    // checks that the request line keeps the path and query as given, followed by each expected
    // header and the body.
    void requestsOnTheWire()
    {
        QFETCH(WebRequest::Method, method);
        QFETCH(Headers, headers);
        QFETCH(QString, body);
        QFETCH(QByteArray, verb);
        QFETCH(Expected, expected);
        QFETCH(QByteArray, sentBody);

        HttpRecorder server;
        WebRequest request;
        request.url = server.url(u"/hook?x=1"_s);
        request.method = method;
        request.headers = headers;
        request.body = body;
        QCOMPARE(outcome(send(request)), u"200"_s);
        QCOMPARE(server.requests.size(), 1);
        const Recorded& r = server.requests.first();
        QCOMPARE(r.requestLine, verb + " /hook?x=1 HTTP/1.1");
        // An empty expected value means the header must not appear. Otherwise values() must hold
        // that single value, so a duplicate header fails as well.
        for (const auto& [name, value] : expected) {
            if (value.isEmpty())
                QVERIFY2(r.values(name).isEmpty(), name.constData());
            else
                QCOMPARE(r.values(name), QList<QByteArray>{value});
        }
        // Scans every recorded header so the dropped blank-name row cannot turn up under any name.
        for (const auto& [name, value] : r.headers)
            QVERIFY2(value != "lost", name.constData());
        QCOMPARE(r.body, sentBody);
    }

    // 2xx and 304 succeed with the bare number. 4xx and 5xx fail with text built from the code,
    // not the reason phrase, so "Gone Fishing" still reads "not found". Codes without a name fall
    // back by their hundreds, 450 to "client error" and 599 to "server error".
    void answers_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("result");

        QTest::newRow("200") << HttpRecorder::response(200, "OK", {}, "hello") << u"200"_s;
        QTest::newRow("204") << HttpRecorder::response(204, "No Content") << u"204"_s;
        QTest::newRow("304") << HttpRecorder::response(304, "Not Modified") << u"304"_s;
        QTest::newRow("404 in our words") << HttpRecorder::response(404, "Gone Fishing")
                                          << u"The server answered with status 404 (not found)."_s;
        QTest::newRow("500") << HttpRecorder::response(500, "Oops")
                             << u"The server answered with status 500 (internal server error)."_s;
        QTest::newRow("unnamed server error")
            << HttpRecorder::response(599, "Custom")
            << u"The server answered with status 599 (server error)."_s;
        QTest::newRow("unnamed client error")
            << HttpRecorder::response(450, "Blocked")
            << u"The server answered with status 450 (client error)."_s;
    }

    void answers()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, result);
        HttpRecorder server;
        // The lambda replaces the recorder's reply for every path. It captures reply by reference,
        // which stays alive until send() returns.
        server.answer = [&](const QByteArray&) { return reply; };
        WebRequest request;
        request.url = server.url(u"/"_s);
        QCOMPARE(outcome(send(request)), result);
    }

    // The 302 to /end must be followed by a second GET, and the run reports that request's 404.
    // Two recorded requests show the redirect went over the wire.
    void redirectsAreFollowed()
    {
        HttpRecorder server;
        server.answer = [&](const QByteArray& path) {
            if (path == "/start")
                return HttpRecorder::response(302, "Found", "Location: /end\r\n");
            return HttpRecorder::response(404, "Not Found");
        };
        WebRequest request;
        request.url = server.url(u"/start"_s);
        QCOMPARE(outcome(send(request)), u"The server answered with status 404 (not found)."_s);
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(server.requests.at(1).requestLine, QByteArray("GET /end HTTP/1.1"));
    }

    // kind selects the failure: 0 never answers, 1 sends headers and then one byte per tick, 2
    // targets a port with no listener, 3 aborts the socket, and 4 redirects forever.
    void transportFailuresNameNoAddress_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("stalls past the idle limit") << 0 << u"The request timed out."_s;
        QTest::newRow("trickles past the total limit") << 1 << u"The request timed out."_s;
        QTest::newRow("refused") << 2 << u"Could not connect to the server."_s;
        QTest::newRow("closed without an answer") << 3 << u"The network connection was lost."_s;
        QTest::newRow("redirect loop") << 4 << u"There were too many redirects."_s;
    }

    // Every case must give a transport-kind failure whose fixed user text names neither the path
    // nor the host.
    void transportFailuresNameNoAddress()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        HttpRecorder server;
        // Declared outside the switch so the server and timer outlive the request that case 1 and
        // case 2 depend on.
        QTcpServer closed;
        QTimer trickle;
        WebRequest request;
        // The distinctive path and query let the final checks tell whether the URL reached the
        // message.
        request.url = server.url(u"/secret-token-123?key=hunter2"_s);
        switch (kind) {
        case 0:
            // An empty answer leaves the request unanswered, so only the 300 ms idle limit can end
            // it.
            server.answer = [](const QByteArray&) { return QByteArray(); };
            break;
        case 1:
            // Data keeps coming, never the end.
            server.answer = [&](const QByteArray&) { return QByteArray(); };
            // Every 50 ms each accepted socket is written to. The first write, marked with the
            // "started" property, sends a status line promising 100000 bytes, and later writes
            // send one byte each. About 30 bytes arrive within the 1500 ms total limit and no gap
            // reaches 300 ms, so only the total limit fires.
            QObject::connect(&trickle, &QTimer::timeout, [&] {
                for (QTcpSocket* s : server.findChildren<QTcpSocket*>())
                    s->write(
                        s->property("started").toBool()
                            ? QByteArray("x")
                            : (s->setProperty("started", true),
                               QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")));
            });
            trickle.start(50);
            break;
        case 2: {
            // Listening and then closing yields a local port that was just free and now has no
            // listener, so the connection is refused.
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const quint16 port = closed.serverPort();
            closed.close();
            request.url = u"http://127.0.0.1:%1/secret-token-123"_s.arg(port);
            break;
        }
        case 3:
            // Aborting every socket as soon as the request arrives closes the connection before
            // any reply bytes are sent.
            server.answer = [&](const QByteArray&) {
                for (QTcpSocket* s : server.findChildren<QTcpSocket*>())
                    s->abort();
                return QByteArray();
            };
            break;
        case 4:
            // Every path redirects to /again, including /again itself, so only the runner's
            // redirect cap ends the loop.
            server.answer = [](const QByteArray&) {
                return HttpRecorder::response(302, "Found", "Location: /again\r\n");
            };
            break;
        }
        // Short limits keep the test quick; fifty redirects need longer.
        const WebRequestRunner::Limits limits{std::chrono::milliseconds(300),
                                              std::chrono::milliseconds(kind == 4 ? 15000 : 1500)};
        const auto result = send(request, limits);
        QVERIFY(result && !*result);
        QVERIFY(result->error().webRequestFailure());
        QCOMPARE(result->error().webRequestFailure()->kind(), WebRequestFailure::Kind::transport);
        QCOMPARE(result->error().userText(), text);
        QVERIFY(!result->error().userText().contains(u"secret"_s));
        QVERIFY(!result->error().userText().contains(u"127.0.0.1"_s));
    }

    void headersWithLineBreaksAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("LF in the value") << u"X-A"_s << u"1\nX-Injected: yes"_s;
        QTest::newRow("CR in the value") << u"X-A"_s << u"1\r"_s;
        QTest::newRow("NUL in the value") << u"X-A"_s << u"a\0b"_s;
        QTest::newRow("LF in the name") << u"X-A\nX-B"_s << u"1"_s;
    }

    // A header with CR, LF or NUL fails as invalidHeader before any connection is made, which is
    // why the recorder's connection count stays at 0.
    void headersWithLineBreaksAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        HttpRecorder server;
        WebRequest request;
        request.url = server.url(u"/"_s);
        request.headers = {header(name, value)};
        const auto result = send(request);
        QVERIFY(result && !*result);
        QCOMPARE(result->error().webRequestFailure()->kind(),
                 WebRequestFailure::Kind::invalidHeader);
        QCOMPARE(server.connections, 0);
    }

    // run returns an Operation handle. It is cancelled once the recorder holds the request, which
    // is never answered, and the callback must still fire with a cancellation error.
    void cancelAbortsTheRequest()
    {
        HttpRecorder server;
        server.answer = [](const QByteArray&) { return QByteArray(); };
        WebRequest request;
        request.url = server.url(u"/slow"_s);
        std::optional<Result<int>> result;
        const Operation running =
            WebRequestRunner::run(request, nullptr, [&](const Result<int>& r) { result = r; });
        QTRY_COMPARE(server.requests.size(), 1);
        running.cancel();
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->error().isCancellation());
    }

    // No server is set up here, and the failure must be of kind invalidURL rather than transport.
    void invalidAddressSendsNothing()
    {
        WebRequest request;
        request.url = u"ftp://127.0.0.1/"_s;
        const auto result = send(request);
        QVERIFY(result && !*result);
        QCOMPARE(result->error().webRequestFailure()->kind(), WebRequestFailure::Kind::invalidURL);
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, which provides the event loop that sockets and
// timers need.
QTEST_GUILESS_MAIN(TestWebRequestRunner)
#include "TestWebRequestRunner.moc"
