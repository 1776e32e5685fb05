/*
 * Stands in for the desktop's file manager on a private test bus: the adaptor turns each ShowItems
 * or ShowFolders call into one line of `requests`, and the manager owns the bus connection that
 * exports the adaptor.
 */
#include "support/FakeFileManager.h"

#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace vostrel::test {

FakeFileManagerAdaptor::FakeFileManagerAdaptor(FakeFileManager* manager)
    : QDBusAbstractAdaptor(manager), m_manager(manager)
{}

void FakeFileManagerAdaptor::ShowItems(const QStringList& uris, const QString&)
{
    m_manager->requests << u"ShowItems "_s + uris.join(u' ');
}

void FakeFileManagerAdaptor::ShowFolders(const QStringList& uris, const QString&)
{
    m_manager->requests << u"ShowFolders "_s + uris.join(u' ');
}

FakeFileManager::FakeFileManager(const PrivateBus& privateBus, QObject* parent) : QObject(parent)
{
    new FakeFileManagerAdaptor(this);
    // A fresh UUID in the connection name lets several managers coexist without clashing.
    QDBusConnection bus = privateBus.connect(u"file-manager-"_s + QUuid::createUuid().toString());
    m_connectionName = bus.name();
    // The && chain stops at the first failure, so `m_connected` is true only when connecting,
    // exporting the adaptor and taking the name all succeeded.
    m_connected = bus.isConnected() &&
                  bus.registerObject(u"/org/freedesktop/FileManager1"_s, this,
                                     QDBusConnection::ExportAdaptors) &&
                  bus.registerService(u"org.freedesktop.FileManager1"_s);
}

FakeFileManager::~FakeFileManager()
{
    // Closes the connection by its stored name, which also drops the well-known name.
    QDBusConnection::disconnectFromBus(m_connectionName);
}

} // namespace vostrel::test
