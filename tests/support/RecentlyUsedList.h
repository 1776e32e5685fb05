#pragma once

// Writes a recently-used.xbel the way GTK's recent-files manager does, through
// GLib's own bookmark file writer, replacing the file as a whole.

#include <QDateTime>
#include <QList>
#include <QString>

namespace vostrel::test {

struct RecentlyUsedEntry
{
    // A local path, or a URI when it has a scheme.
    QString location;
    QString mimeType;
    QDateTime modified;
    QDateTime visited = {};
};

bool writeRecentlyUsed(const QString& file, const QList<RecentlyUsedEntry>& entries);

} // namespace vostrel::test
