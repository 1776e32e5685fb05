#pragma once

// A PulseAudio server of the test's own with one null sink (the output
// device) and its monitor (the input device), listening on a socket in a
// temporary folder; PULSE_SERVER points at it while it lives. Several copies
// of a test can each run their own.

#include <QProcess>
#include <QTemporaryDir>

namespace vostrel::test {

class PulseServer
{
public:
    PulseServer();
    ~PulseServer();

    // Starts the server and waits until it accepts clients; false (with the
    // reason in error()) when it could not.
    bool start();
    void stop();

    QString socketPath() const;
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
    QByteArray m_savedServer;
};

} // namespace vostrel::test
