/*
 * Scans the workspace's application list and serves it from a process-wide cache.
 * scanInstalledApps sorts twice: first by bundle identifier, then stably by collated name.
 * installedApps answers from the cache when it is filled. Otherwise it runs the scan through
 * QtConcurrent and fills the cache in the watcher's finished handler, on the context's thread.
 */
#include "server/InstalledApps.h"

#include "platform/Workspace.h"

#include <QCollator>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <algorithm>
#include <optional>

namespace vostrel {

namespace {

// Touched on the main thread only.
std::optional<QList<AppInfo>>& cache()
{
    static std::optional<QList<AppInfo>> apps;
    return apps;
}

} // namespace

QList<AppInfo> scanInstalledApps(const Workspace& workspace)
{
    QList<Workspace::ApplicationEntry> found = workspace.installedApplications();
    std::sort(found.begin(), found.end(),
              [](const Workspace::ApplicationEntry& a, const Workspace::ApplicationEntry& b) {
                  return a.bundleID < b.bundleID;
              });
    QList<AppInfo> apps;
    apps.reserve(found.size());
    for (const Workspace::ApplicationEntry& app : std::as_const(found))
        apps.append({app.bundleID, app.name});

    // The C locale collates byte by byte; people read the names in some language.
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps the bundle-identifier order of the first sort for names the collator calls
    // equal. For example, two apps both named "Notes" stay ordered by identifier, and "App 2"
    // sorts before "App 10" in numeric mode.
    std::stable_sort(apps.begin(), apps.end(), [&collator](const AppInfo& a, const AppInfo& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return apps;
}

void installedApps(const Workspace& workspace, QObject* context,
                   std::function<void(const QList<AppInfo>&)> done)
{
    if (cache()) {
        done(*cache());
        return;
    }
    // The watcher belongs to `context`: gone with it, it calls nothing.
    auto* watcher = new QFutureWatcher<QList<AppInfo>>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done)] {
                         watcher->deleteLater();
                         // Each finished scan overwrites the cache, so when scans overlap, the
                         // last one to finish wins.
                         cache() = watcher->result();
                         done(*cache());
                     });
    watcher->setFuture(QtConcurrent::run([&workspace] { return scanInstalledApps(workspace); }));
}

void forgetInstalledApps()
{
    cache().reset();
}

} // namespace vostrel
