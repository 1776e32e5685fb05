#pragma once

// Records every log message while it exists, and passes each on to the
// handler that was installed before (QtTest's), so output stays visible.

#include <QList>
#include <QMutex>
#include <QString>
#include <QtMessageHandler>

namespace vostrel::test {

class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString category;
        QString text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Entry> entries() const;
    // Texts of the messages of one category ("vostrel.connection"), in order.
    QList<QString> texts(const QString& category) const;
    // True when any message of any category contains `needle`.
    bool mentions(const QString& needle) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    // Qt may log from threads of its own (D-Bus, networking).
    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
};

} // namespace vostrel::test
