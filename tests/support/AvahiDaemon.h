#pragma once

// An avahi-daemon of the test's own, on the test's private system bus: in a
// network namespace of its own whose only interface is loopback (nothing
// leaves the machine, and daemons of tests running side by side never see
// each other), and a mount namespace where its runtime folder (pid file,
// socket) is private. Needs root, as the tests run in CI.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace vostrel::test {

class AvahiDaemon
{
public:
    explicit AvahiDaemon(QByteArray busAddress);
    ~AvahiDaemon();
    AvahiDaemon(const AvahiDaemon&) = delete;
    AvahiDaemon& operator=(const AvahiDaemon&) = delete;

    // Starts the daemon and waits until it serves; false with error() when not.
    bool start();
    void stop();
    bool isRunning() const { return m_daemon.state() == QProcess::Running; }
    const QString& error() const { return m_error; }

    // A service as avahi-browse resolves it.
    struct Found
    {
        QString name;
        QString type;
        QString host;
        quint16 port = 0;
        // The TXT record's strings as avahi-browse quotes them: "\"mid=...\"".
        QString txt;
    };

    // The resolved services of `type` that avahi-browse finds now.
    QList<Found> browse(const QString& type) const;
    // Browses until a service named `name` is there (or, with `present`
    // false, gone), for at most `timeoutMs`; the last finding.
    std::optional<Found> waitFor(const QString& type, const QString& name, bool present = true,
                                 int timeoutMs = 30000) const;

private:
    QByteArray m_bus;
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_error;
};

} // namespace vostrel::test
