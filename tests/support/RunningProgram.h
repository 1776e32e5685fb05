#pragma once

// The real Vostrel program as a child process, the way a person starts it on
// a machine without a display: HOME and the XDG folders in `home`, no
// display, no session bus, a system bus and usbmuxd that are not there. Reads
// what it prints: the port it serves on and, with --pair, the pairing code.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace vostrel::test {

class RunningProgram
{
public:
    // `home` holds the folders of TemporaryHome ("home", "data", ...).
    RunningProgram(QString program, QString home);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // The system bus it finds (where Avahi and hostnamed live); none by default.
    void setSystemBus(const QByteArray& address);
    // Sets a variable of its environment, such as DISPLAY.
    void setEnvironment(const QString& name, const QString& value);

    // Starts it and waits until it serves (and, with --pair, shows a code).
    bool start(const QStringList& arguments = {});
    // SIGTERM, then the exit code: -1 when it did not end, -2 when it crashed.
    int stop();
    // Waits up to `milliseconds` for it to end by itself; the exit code as
    // stop() gives it.
    int waitForExit(int milliseconds);

    qint64 processID() const { return m_process.processId(); }
    // Everything it printed on standard output so far.
    const QString& output() const { return m_output; }
    quint16 port() const { return m_port; }
    const QString& pairingCode() const { return m_pairingCode; }
    quint16 pairingPort() const { return m_pairingPort; }
    // The pairing key of the code shown.
    QByteArray pairingKey() const;

private:
    QString m_program;
    QString m_home;
    QProcess m_process;
    QString m_output;
    quint16 m_port = 0;
    QString m_pairingCode;
    quint16 m_pairingPort = 0;
};

} // namespace vostrel::test
