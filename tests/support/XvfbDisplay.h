#pragma once

// An X server of the test's own: Xvfb on a display it picks itself
// (-displayfd), kept alive when its last client leaves (-noreset).

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace vostrel::test {

class XvfbDisplay
{
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", or empty when Xvfb did not start; error() says why.
    const QByteArray& name() const { return m_name; }
    const QString& error() const { return m_error; }
    bool isRunning() const { return !m_name.isEmpty(); }

private:
    QProcess m_server;
    QByteArray m_name;
    QString m_error;
};

} // namespace vostrel::test
