#include "support/FakeFileManager.h"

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

FakeFileManager::FakeFileManager(const QString& address, QObject* parent)
    : QObject(parent), m_connectionName(u"file-manager-"_s + QUuid::createUuid().toString())
{
    new FakeFileManagerAdaptor(this);
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
    m_connected = bus.isConnected() &&
                  bus.registerObject(u"/org/freedesktop/FileManager1"_s, this,
                                     QDBusConnection::ExportAdaptors) &&
                  bus.registerService(u"org.freedesktop.FileManager1"_s);
}

FakeFileManager::~FakeFileManager()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

} // namespace vostrel::test
