// Measures ping/pong round trips through KeypadConnection: the device side
// sends `ping`, the desktop side answers `pong`, both in this process over
// loopback. Once over TLS 1.2 with a pre-shared key, once over plain TCP with
// the same framing, then prints both medians and their ratio.
//
//   connection-round-trips [COUNT]     (COUNT defaults to 20000)

#include "server/KeypadConnection.h"
#include "server/TlsListener.h"
#include "support/TestDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

using namespace vostrel;
using namespace vostrel::test;

namespace {

// The same 32-byte key goes to both the listener's TLS parameters and the TestDevice, so both ends
// of the link hold one pre-shared key.
const QByteArray benchKey(32, '\x5c');
// The first 200 round trips of each run are made but not recorded.
constexpr int warmUp = 200;

// Round-trip times in nanoseconds, or nothing when the link did not come up.
std::optional<QList<qint64>> measure(bool tls, int count)
{
    std::unique_ptr<QTcpServer> listener;
    if (tls)
        listener = std::make_unique<TlsListener>(makeTLSParameters(benchKey));
    else
        listener = std::make_unique<QTcpServer>();
    if (!listener->listen(QHostAddress::LocalHost))
        return std::nullopt;

    // The lambda captures `listener` by reference, which holds because the listener lives until
    // `measure` returns; each connection is parented to the listener and goes with it.
    QObject::connect(listener.get(), &QTcpServer::newConnection, listener.get(), [&listener] {
        auto* connection =
            new KeypadConnection(listener->nextPendingConnection(),
                                 KeypadConnection::defaultReadinessTimeout, listener.get());
        // Only Ping messages get an answer; every other event is ignored.
        connection->onEvent = [connection](const KeypadConnection::Event& event) {
            const auto* message = std::get_if<KeypadConnection::Message>(&event);
            if (message && message->message.is<KeypadMessage::Ping>())
                connection->send(KeypadMessage::Pong{});
        };
        connection->start();
    });

    TestDevice device({benchKey, tlsIdentity.toByteArray(), QSsl::TlsV1_2, tls});
    QEventLoop loop;
    // The loop quits on readiness or after 10 s, whichever comes first; `isReady()` then tells the
    // two apart.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    QObject::connect(&device, &TestDevice::ready, &loop, &QEventLoop::quit);
    device.connectTo(listener->serverPort());
    loop.exec();
    if (!device.isReady())
        return std::nullopt;

    QList<qint64> times;
    times.reserve(count);
    // `remaining` is compared before it is decremented. With count 3 it starts at 203: replies
    // seen at 203 down to 4 are skipped (200 of them), and those at 3, 2 and 1 are kept, leaving
    // 0, which quits the loop.
    int remaining = warmUp + count;
    QElapsedTimer clock;
    const auto ping = [&] {
        // The clock restarts right before each send, so one sample covers one send through its
        // reply.
        clock.start();
        device.send(KeypadMessage::Ping{});
    };
    QObject::connect(&device, &TestDevice::bodyReceived, &loop, [&](const QByteArray&) {
        const qint64 elapsed = clock.nsecsElapsed();
        if (remaining-- <= count)
            times.append(elapsed);
        if (remaining > 0)
            ping();
        else
            loop.quit();
    });
    ping();
    loop.exec();
    // A run that stops before every reply arrived is discarded as a whole.
    if (times.size() != count)
        return std::nullopt;
    return times;
}

// The list is taken by value, so sorting leaves the caller's copy alone. For an even size the two
// middle values are averaged: {10, 20, 30, 40} ns gives 25 ns, or 0.025 us.
double medianMicroseconds(QList<qint64> nanos)
{
    std::sort(nanos.begin(), nanos.end());
    const qsizetype n = nanos.size();
    const double middle =
        n % 2 ? double(nanos[n / 2]) : (double(nanos[n / 2 - 1]) + double(nanos[n / 2])) / 2;
    return middle / 1000.0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int count = 20000;
    if (argc > 1) {
        bool ok = false;
        count = QString::fromLocal8Bit(argv[1]).toInt(&ok);
        if (!ok || count < 1) {
            std::fputs("usage: connection-round-trips [COUNT]\n", stderr);
            return 2;
        }
    }

    // Each call builds its own listener and device, so the TLS run and the plain run share nothing
    // but the process.
    const auto tls = measure(true, count);
    const auto plain = measure(false, count);
    if (!tls || !plain) {
        std::fputs("the loopback link did not come up\n", stderr);
        return 1;
    }
    const double tlsMedian = medianMicroseconds(*tls);
    const double plainMedian = medianMicroseconds(*plain);
    std::printf("round trips:         %d each\n", count);
    std::printf("TLS-PSK median:      %.1f us\n", tlsMedian);
    std::printf("plain TCP median:    %.1f us\n", plainMedian);
    // A ratio above 1 means the TLS round trip is slower.
    std::printf("ratio (TLS / plain): %.2f\n", tlsMedian / plainMedian);
    return 0;
}
