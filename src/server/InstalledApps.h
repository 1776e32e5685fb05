#pragma once

// The installed apps a device can build keys for: read once per run, on a
// worker thread, and served from memory afterwards.

#include "server/AppInfo.h"

#include <QList>
#include <QObject>

#include <functional>

namespace vostrel {

class Workspace;

// The apps `workspace` lists, sorted by name as people sort (case ignored,
// numbers by value); equal names keep the order of their bundle identifiers.
// Runs on the calling thread.
QList<AppInfo> scanInstalledApps(const Workspace& workspace);

// Hands the list to `done` on the main thread, unless `context` is gone by
// then: the cached list at once, else after a scan on a worker thread whose
// result becomes the cache. Requests made while a scan runs start their own.
// `workspace` must outlive the scan.
void installedApps(const Workspace& workspace, QObject* context,
                   std::function<void(const QList<AppInfo>&)> done);

// Forgets the cached list, so the next request scans again.
void forgetInstalledApps();

} // namespace vostrel
