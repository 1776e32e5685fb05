/*
 * Runs an avahi-daemon of the test's own and queries it through avahi-browse. start writes a
 * config file into a temporary folder and launches the daemon through unshare in fresh mount and
 * network namespaces. It then reads the merged output until the startup line appears. stop, which
 * the destructor also calls, terminates the process and kills it if needed. Each browse call runs
 * avahi-browse once with the system bus address given to the constructor, and fromParsable turns
 * each resolved line into a Found.
 */
#include "support/AvahiDaemon.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QUuid>

#include <cctype>

namespace vostrel::test {

// Declared ahead so browse can use it. It is defined at the end of this namespace, outside the
// anonymous one.
AvahiDaemon::Found fromParsable(const QString& line);

namespace {

// Copies the current environment and overrides only DBUS_SYSTEM_BUS_ADDRESS, so both daemon and
// browser use the test's bus while everything else stays inherited.
QProcessEnvironment onBus(const QByteArray& bus)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QString::fromUtf8(bus));
    return environment;
}

} // namespace

AvahiDaemon::AvahiDaemon(QByteArray busAddress) : m_bus(std::move(busAddress)) {}

AvahiDaemon::~AvahiDaemon()
{
    stop();
}

bool AvahiDaemon::start()
{
    // m_dir is a QTemporaryDir, so the config file is removed along with the object.
    const QString config = m_dir.path() + QStringLiteral("/avahi-daemon.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1").arg(config);
        return false;
    }
    // A host name of its own, for reading its records.
    const QByteArray host =
        "vostrel-test-" + QUuid::createUuid().toByteArray(QUuid::Id128).left(12);
    // Restricts the daemon to IPv4 on lo with D-Bus enabled. Host-info and workstation records are
    // not published.
    file.write("[server]\nhost-name=" + host +
               "\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n"
               "[publish]\npublish-hinfo=no\n"
               "publish-workstation=no\n[reflector]\n[rlimits]\n");
    file.close();

    m_daemon.setProcessEnvironment(onBus(m_bus));
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    // The shell brings up lo in the new network namespace and mounts a tmpfs over
    // /run/avahi-daemon so the pid file and socket stay private. It then execs the daemon, so
    // terminate() reaches the daemon itself; the config path arrives as $0.
    m_daemon.start(
        QStringLiteral("unshare"),
        {QStringLiteral("--mount"), QStringLiteral("--net"), QStringLiteral("sh"),
         QStringLiteral("-c"),
         QStringLiteral("ip link set lo up && mkdir -p /run/avahi-daemon && "
                        "mount -t tmpfs none /run/avahi-daemon && "
                        "exec avahi-daemon -f \"$0\" --no-drop-root --no-chroot --no-rlimits"),
         config});
    if (!m_daemon.waitForStarted()) {
        m_error = QStringLiteral("unshare did not start");
        return false;
    }
    QByteArray output;
    const QDeadlineTimer deadline(20000);
    // Polls in 100 ms steps for up to 20 s and stops early if the process exits. Output
    // accumulates because the marker can be split across reads.
    while (!output.contains("Server startup complete") && !deadline.hasExpired() &&
           m_daemon.state() == QProcess::Running) {
        m_daemon.waitForReadyRead(100);
        output += m_daemon.readAll();
    }
    if (!output.contains("Server startup complete")) {
        m_error = QStringLiteral("avahi-daemon did not come up (it needs root and "
                                 "scripts/setup's avahi-daemon): %1")
                      .arg(QString::fromLocal8Bit(output));
        stop();
        return false;
    }
    return true;
}

void AvahiDaemon::stop()
{
    // Returns at once when nothing runs, so the destructor can call it again after a failed start.
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    // Sends a terminate signal and waits up to 5 s, then kills the process and waits with no
    // limit.
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

QList<AvahiDaemon::Found> AvahiDaemon::browse(const QString& type) const
{
    QProcess browser;
    browser.setProcessEnvironment(onBus(m_bus));
    // --terminate makes avahi-browse exit after listing what it currently sees. --no-db-lookup
    // keeps service types as raw strings.
    browser.start(QStringLiteral("avahi-browse"),
                  {QStringLiteral("--resolve"), QStringLiteral("--parsable"),
                   QStringLiteral("--terminate"), QStringLiteral("--no-db-lookup"), type});
    // After 15 s the browser is killed and an empty list is returned, the same result as finding
    // no services.
    if (!browser.waitForFinished(15000)) {
        browser.kill();
        browser.waitForFinished();
        return {};
    }
    QList<Found> resolved;
    // Only lines starting with "=" are resolved entries; "+" and "-" lines are skipped.
    for (const QByteArray& line : browser.readAllStandardOutput().split('\n')) {
        if (line.startsWith("="))
            resolved.append(fromParsable(QString::fromUtf8(line)));
    }
    return resolved;
}

std::optional<AvahiDaemon::Found> AvahiDaemon::waitFor(const QString& type, const QString& name,
                                                       bool present, int timeoutMs) const
{
    // The loop runs at least once, even with a zero timeout. Each round browses afresh, with a
    // later entry of the same name winning, and returns as soon as presence matches. Otherwise it
    // processes events for up to 200 ms and retries. Past the deadline it returns the last round's
    // result: nullopt when waiting for presence, or the lingering service when waiting for
    // absence.
    const QDeadlineTimer deadline(timeoutMs);
    std::optional<Found> found;
    do {
        found.reset();
        for (const Found& service : browse(type)) {
            if (service.name == name)
                found = service;
        }
        if (found.has_value() == present)
            return found;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    } while (!deadline.hasExpired());
    return found;
}

// "=;lo;IPv4;NAME;TYPE;local;HOST;ADDRESS;PORT;TXT", with characters of the
// name written as \DDD (decimal).
AvahiDaemon::Found fromParsable(const QString& line)
{
    // Fields follow the format above. The TXT part may itself contain ';', so every field from
    // index 9 on is rejoined. Missing fields become empty strings, and a missing port becomes 0.
    const QStringList fields = line.split(u';');
    const auto unescape = [](const QString& text) {
        QByteArray out;
        const QByteArray bytes = text.toUtf8();
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto digit = [&](qsizetype at) {
                return at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]));
            };
            // A backslash with three digits becomes one byte of that decimal value, so "\032"
            // gives 32, a space. Any other escaped byte is taken literally, and a trailing lone
            // backslash is kept. The bytes are decoded as UTF-8 only at the end, so characters
            // escaped byte by byte come back whole.
            if (bytes[i] == '\\' && digit(i + 1) && digit(i + 2) && digit(i + 3)) {
                out += char(bytes.mid(i + 1, 3).toInt());
                i += 3;
            } else if (bytes[i] == '\\' && i + 1 < bytes.size()) {
                out += bytes[++i];
            } else {
                out += bytes[i];
            }
        }
        return QString::fromUtf8(out);
    };
    return {unescape(fields.value(3)), fields.value(4), fields.value(6),
            quint16(fields.value(8).toUInt()), fields.mid(9).join(u';')};
}

} // namespace vostrel::test
