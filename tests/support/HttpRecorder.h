#pragma once

// An HTTP server on the loopback interface for tests: it records each request
// as it arrived on the wire and answers it with what the test gives.

#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

namespace vostrel::test {

struct Recorded
{
    QByteArray requestLine;
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
    QByteArray body;

    // Returns every value of one header in arrival order. The name must be lower-case to match.
    QList<QByteArray> values(const QByteArray& name) const
    {
        QList<QByteArray> out;
        for (const auto& [n, v] : headers) {
            if (n == name)
                out << v;
        }
        return out;
    }
};

// Answers each request with what `answer` gives for its path; an empty answer
// leaves the client waiting.
class HttpRecorder : public QObject
{
public:
    std::function<QByteArray(const QByteArray& path)> answer;
    QList<Recorded> requests;
    int connections = 0;

    HttpRecorder()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Loops because one newConnection signal can stand for several pending sockets.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                // Parented to the recorder, so the sockets are deleted with it.
                socket->setParent(this);
                // The shared pointer is captured by value, giving each socket one buffer that
                // lives as long as its handler.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [=, this] { take(socket, *buffer); });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    static QByteArray response(int status, const QByteArray& phrase,
                               const QByteArray& extraHeaders = {}, const QByteArray& body = {})
    {
        // Each header in extraHeaders must end in CRLF. Content-Length tells the client where the
        // body ends.
        return "HTTP/1.1 " + QByteArray::number(status) + ' ' + phrase + "\r\n" + extraHeaders +
               "Content-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void take(QTcpSocket* socket, QByteArray& buffer)
    {
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Recorded r;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        r.requestLine = lines.value(0).trimmed();
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            // Lines were split at '\n' only, so a trailing '\r' is dropped here.
            line.chop(line.endsWith('\r') ? 1 : 0);
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).toLower();
            // One space after the colon is skipped: "Host: x" gives "x".
            const QByteArray value =
                line.mid(colon + 1).startsWith(' ') ? line.mid(colon + 2) : line.mid(colon + 1);
            r.headers << qMakePair(name, value);
            if (name == "content-length")
                length = value.toLongLong();
        }
        // Waits for the whole body. With the header end at 100 and a length of 5, the request
        // needs 109 bytes.
        if (buffer.size() < end + 4 + length)
            return;
        r.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        requests << r;
        const QByteArray path = r.requestLine.split(' ').value(1);
        const QByteArray reply = answer ? answer(path) : response(200, "OK");
        // An empty reply leaves the socket open and unanswered.
        if (!reply.isEmpty()) {
            socket->write(reply);
            socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
};

} // namespace vostrel::test
