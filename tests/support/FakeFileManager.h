#pragma once

// A file manager for tests: it owns "org.freedesktop.FileManager1" on a
// connection of its own and records every ShowItems request.

#include <QDBusAbstractAdaptor>
#include <QObject>
#include <QStringList>

namespace vostrel::test {

class FakeFileManager;
class PrivateBus;

class FakeFileManagerAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FakeFileManagerAdaptor(FakeFileManager* manager);

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId);
    void ShowFolders(const QStringList& uris, const QString& startupId);

private:
    FakeFileManager* m_manager;
};

class FakeFileManager final : public QObject
{
    Q_OBJECT

public:
    explicit FakeFileManager(const PrivateBus& bus, QObject* parent = nullptr);
    ~FakeFileManager() override;

    bool isConnected() const { return m_connected; }

    // "ShowItems file:///..." for each request.
    QStringList requests;

private:
    QString m_connectionName;
    bool m_connected = false;
};

} // namespace vostrel::test
