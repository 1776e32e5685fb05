/*
 * Routes Qt's messages through a static handler. The handler appends each message, under a mutex,
 * to the one live capture held in a file-local pointer, then hands it to the handler that was
 * installed before. Only one capture may exist at a time, and its destructor puts the earlier
 * handler back.
 */
#include "support/LogCapture.h"

namespace vostrel::test {

namespace {
LogCapture* active = nullptr;
} // namespace

LogCapture::LogCapture()
{
    Q_ASSERT(!active);
    active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    active = nullptr;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // A null pointer means no capture is live, so the message is not recorded.
    if (!active)
        return;
    {
        const QMutexLocker lock(&active->m_mutex);
        active->m_entries.append(
            Entry{type, QString::fromUtf8(context.category ? context.category : ""), text});
    }
    if (active->m_previous)
        active->m_previous(type, context, text);
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    const QMutexLocker lock(&m_mutex);
    return m_entries;
}

QList<QString> LogCapture::texts(const QString& category) const
{
    QList<QString> out;
    // Loops over a copy taken under the lock, so no lock is held during the loop.
    for (const Entry& e : entries()) {
        if (e.category == category)
            out.append(e.text);
    }
    return out;
}

bool LogCapture::mentions(const QString& needle) const
{
    for (const Entry& e : entries()) {
        if (e.text.contains(needle, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace vostrel::test
