/*
 * Asks a file manager over the session bus to reveal a file and reports through done whether the
 * call succeeded. done is never run inside showFile: it is deferred with deliverLater when the bus
 * is not connected, and otherwise runs from the watcher's finished signal.
 */
#include "platform/linux/FileManagerViewer.h"

#include "platform/DeliverLater.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace vostrel {

FileManagerViewer::FileManagerViewer(const QDBusConnection& bus, std::chrono::milliseconds timeout,
                                     QObject* parent)
    : QObject(parent), m_bus(bus), m_timeout(timeout)
{}

void FileManagerViewer::showFile(const QString& path, std::function<void(bool shown)> done)
{
    if (!m_bus.isConnected()) {
        deliverLater(this, [done = std::move(done)] { done(false); });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
        u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    // ShowItems takes a list of file URIs and a startup id, which is left empty here.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(m_timeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                // An error reply, a timeout included, reports false.
                done(!w->isError());
            });
}

} // namespace vostrel
