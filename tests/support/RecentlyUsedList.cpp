/*
 * Builds a GLib bookmark file in memory from the entries, serialises it in one piece and writes it
 * over the target through QSaveFile. Each call produces the whole file, so any entries already in
 * it are dropped.
 */
#include "support/RecentlyUsedList.h"

#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include <glib.h>

namespace vostrel::test {

namespace {

GDateTime* toGDateTime(const QDateTime& time)
{
    // Only whole seconds reach the file, because toSecsSinceEpoch drops the milliseconds, and the
    // time is taken as UTC. The caller owns the returned reference and must unref it.
    return g_date_time_new_from_unix_utc(time.toSecsSinceEpoch());
}

} // namespace

bool writeRecentlyUsed(const QString& file, const QList<RecentlyUsedEntry>& entries)
{
    GBookmarkFile* list = g_bookmark_file_new();
    for (const RecentlyUsedEntry& entry : entries) {
        const QByteArray uri = entry.location.startsWith(u'/')
                                   ? QUrl::fromLocalFile(entry.location).toEncoded()
                                   : entry.location.toUtf8();
        // GLib creates the bookmark item for the URI here if it is not there yet, so every entry
        // gets an item even without a MIME type.
        g_bookmark_file_add_application(list, uri.constData(), "org.example.Editor", "editor %u");
        if (!entry.mimeType.isEmpty())
            g_bookmark_file_set_mime_type(list, uri.constData(),
                                          entry.mimeType.toUtf8().constData());
        GDateTime* modified = toGDateTime(entry.modified);
        g_bookmark_file_set_modified_date_time(list, uri.constData(), modified);
        g_date_time_unref(modified);
        // An invalid visited time falls back to the modified time, so every item carries both
        // dates.
        GDateTime* visited = toGDateTime(entry.visited.isValid() ? entry.visited : entry.modified);
        g_bookmark_file_set_visited_date_time(list, uri.constData(), visited);
        g_date_time_unref(visited);
    }
    gsize length = 0;
    gchar* data = g_bookmark_file_to_data(list, &length, nullptr);
    g_bookmark_file_free(list);
    if (!data)
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile out(file);
    const bool ok = out.open(QIODevice::WriteOnly) &&
                    out.write(data, qint64(length)) == qint64(length) && out.commit();
    g_free(data);
    return ok;
}

} // namespace vostrel::test
