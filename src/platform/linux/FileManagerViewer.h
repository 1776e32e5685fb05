#pragma once

// Files shown through the org.freedesktop.FileManager1 interface of the
// session bus (ShowItems), which Nautilus, Dolphin, Nemo, Caja and Thunar
// implement. A file manager that is installed but not running is started by
// the bus.

#include "platform/FileViewer.h"

#include <QDBusConnection>
#include <QObject>

#include <chrono>

namespace vostrel {

class FileManagerViewer final : public QObject, public FileViewer
{
    Q_OBJECT

public:
    explicit FileManagerViewer(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                               std::chrono::milliseconds timeout = std::chrono::seconds(10),
                               QObject* parent = nullptr);

    void showFile(const QString& path, std::function<void(bool shown)> done) override;

private:
    QDBusConnection m_bus;
    std::chrono::milliseconds m_timeout;
};

} // namespace vostrel
