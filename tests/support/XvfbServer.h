#pragma once

// An X server of the test's own (Xvfb), on the first display number free at
// the time, so copies of a test can run side by side.

#include <QProcess>
#include <QString>

namespace vostrel::test {

class XvfbServer
{
public:
    ~XvfbServer();

    // Starts the server and waits until it accepts clients; false (with the
    // reason in error()) when it could not.
    bool start();
    // ":N"
    QString display() const { return m_display; }
    QString error() const { return m_error; }

private:
    QProcess m_process;
    QString m_display;
    QString m_error;
};

} // namespace vostrel::test
