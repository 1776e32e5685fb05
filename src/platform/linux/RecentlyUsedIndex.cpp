/*
 * Reads the desktop's recently-used bookmark list, an XBEL file parsed with GLib's GBookmarkFile,
 * into the local documents of wanted MIME types used since a given time, newest first.
 * RecentlyUsedIndex::read does the parsing and filtering on raw bytes; query returns a
 * RecentlyUsedQuery that reads the file on start, then watches the file and its folder, waits for
 * changes to settle and reads again only when the file's modification time or size changed. It
 * calls onResults once after start, posted through the event loop, and afterwards only when the
 * results differ.
 */
#include "platform/linux/RecentlyUsedIndex.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMimeDatabase>
#include <QObject>
#include <QStandardPaths>
#include <QTimer>

#include <glib.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vostrel {

namespace {

// Asking for this type matches only documents declared or detected as exactly this type, not types
// derived from it.
const QString anyData = u"application/octet-stream"_s;

// How long the list must stay unchanged before it is read again: apps write
// it in bursts.
constexpr int settleMilliseconds = 200;

// Seconds and microseconds combine into milliseconds, e.g. 10 s and 250999 µs give 10250 ms. A
// null time gives an invalid QDateTime, which read treats as unknown.
QDateTime toDateTime(GDateTime* time)
{
    if (!time)
        return {};
    const qint64 ms = g_date_time_to_unix(time) * 1000 + g_date_time_get_microsecond(time) / 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Takes ownership of the GLib string and frees it; null gives an empty QString.
QString takeString(gchar* text)
{
    if (!text)
        return {};
    QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

class TypeMatcher
{
public:
    // Aliases resolve to canonical names so they compare equal to what the database returns;
    // unknown names are kept as given, and duplicates are dropped.
    explicit TypeMatcher(const QStringList& types)
    {
        for (const QString& name : types) {
            const QMimeType type = m_mimes.mimeTypeForName(name);
            const QString canonical = type.isValid() ? type.name() : name;
            if (!m_types.contains(canonical))
                m_types.append(canonical);
        }
    }

    // A type named in the list wins when the database knows it; otherwise the type is guessed from
    // the file's extension alone, without reading the file.
    bool matches(const QString& declared, const QString& path) const
    {
        QMimeType type = m_mimes.mimeTypeForName(declared);
        if (!type.isValid())
            type = m_mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        for (const QString& wanted : m_types) {
            if (type.name() == wanted || (wanted != anyData && type.inherits(wanted)))
                return true;
        }
        return false;
    }

private:
    QMimeDatabase m_mimes;
    QStringList m_types;
};

// Reads one byte past the limit, so a file that grew between the size check and the read is still
// refused.
std::optional<QByteArray> readList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > RecentlyUsedIndex::maxListBytes)
        return std::nullopt;
    QByteArray bytes = file.read(RecentlyUsedIndex::maxListBytes + 1);
    if (bytes.size() > RecentlyUsedIndex::maxListBytes)
        return std::nullopt;
    return bytes;
}

class RecentlyUsedQuery final : public QObject, public RecentDocumentQuery
{
public:
    // Every change to the list or its folder restarts the single-shot timer, so a burst of writes
    // ends in one update, settleMilliseconds after the last.
    RecentlyUsedQuery(const QString& path, const QStringList& types, const QDateTime& since)
        : m_path(path), m_types(types), m_since(since)
    {
        m_settle.setSingleShot(true);
        m_settle.setInterval(settleMilliseconds);
        connect(&m_settle, &QTimer::timeout, this, &RecentlyUsedQuery::update);
        connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle,
                qOverload<>(&QTimer::start));
        connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle,
                qOverload<>(&QTimer::start));
    }

    bool start() override
    {
        // Later calls return the first answer without reading again.
        if (m_started)
            return m_readable;
        m_started = true;
        // The folder, because the list is replaced rather than written in place.
        const QString folder = QFileInfo(m_path).absolutePath();
        if (QFileInfo(folder).isDir())
            m_watcher.addPath(folder);
        watchList();
        m_stamp = stamp();
        m_readable = load();
        // Posted rather than called, so onResults set right after start still sees the first
        // results, even when loading failed.
        QTimer::singleShot(0, this, [this] {
            if (onResults)
                onResults();
        });
        return m_readable;
    }

    QList<RecentDocument> results() const override { return m_results; }

private:
    // Called again on each update, because a list replaced by a new file is no longer followed by
    // the watcher.
    void watchList()
    {
        if (QFileInfo::exists(m_path) && !m_watcher.files().contains(m_path))
            m_watcher.addPath(m_path);
    }

    // Reads the list again; false (and the last results kept) when it
    // cannot be read. A missing list holds no documents.
    bool load()
    {
        if (!QFileInfo::exists(m_path)) {
            m_results.clear();
            return true;
        }
        const std::optional<QByteArray> contents = readList(m_path);
        if (!contents)
            return false;
        const std::optional<QList<RecentDocument>> found =
            RecentlyUsedIndex::read(*contents, m_types, m_since);
        if (!found)
            return false;
        m_results = *found;
        return true;
    }

    // When and how big the list was when last read: changes to other files of
    // the folder leave it alone.
    QPair<qint64, qint64> stamp() const
    {
        const QFileInfo info(m_path);
        // A missing list has its own stamp, so its disappearing or reappearing counts as a change.
        if (!info.exists())
            return {-1, -1};
        return {info.lastModified().toMSecsSinceEpoch(), info.size()};
    }

    void update()
    {
        watchList();
        const QPair<qint64, qint64> now = stamp();
        // Folder events about other files leave the stamp unchanged and end here.
        if (now == m_stamp)
            return;
        m_stamp = now;
        const QList<RecentDocument> before = m_results;
        // A failed read keeps the previous results, so it raises no notification.
        load();
        if (m_results != before && onResults)
            onResults();
    }

    QString m_path;
    QStringList m_types;
    QDateTime m_since;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QList<RecentDocument> m_results;
    QPair<qint64, qint64> m_stamp;
    bool m_started = false;
    bool m_readable = false;
};

} // namespace

QString RecentlyUsedIndex::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           u"/recently-used.xbel"_s;
}

RecentlyUsedIndex::RecentlyUsedIndex(const QString& path) : m_path(path) {}

std::unique_ptr<RecentDocumentQuery> RecentlyUsedIndex::query(const QStringList& types,
                                                              const QDateTime& since)
{
    return std::make_unique<RecentlyUsedQuery>(m_path, types, since);
}

std::optional<QList<RecentDocument>> RecentlyUsedIndex::read(const QByteArray& contents,
                                                             const QStringList& types,
                                                             const QDateTime& since)
{
    GBookmarkFile* list = g_bookmark_file_new();
    GError* error = nullptr;
    if (!g_bookmark_file_load_from_data(list, contents.constData(), gsize(contents.size()),
                                        &error)) {
        g_clear_error(&error);
        g_bookmark_file_free(list);
        return std::nullopt;
    }

    const TypeMatcher matcher(types);
    QList<RecentDocument> found;
    gsize count = 0;
    gchar** uris = g_bookmark_file_get_uris(list, &count);
    for (gsize i = 0; i < count; ++i) {
        const gchar* uri = uris[i];
        gchar* host = nullptr;
        gchar* filename = g_filename_from_uri(uri, &host, nullptr);
        // Only "file:" URIs with no host or "localhost" count; other schemes fail
        // g_filename_from_uri and leave filename null.
        const bool local = filename && (!host || g_str_equal(host, "localhost"));
        const QString path = filename ? QFile::decodeName(filename) : QString();
        g_free(filename);
        g_free(host);
        if (!local)
            continue;

        // The later of the last change and the last visit.
        QDateTime used = toDateTime(g_bookmark_file_get_modified_date_time(list, uri, nullptr));
        const QDateTime visited =
            toDateTime(g_bookmark_file_get_visited_date_time(list, uri, nullptr));
        // E.g. modified at 100 s and visited at 150 s gives 150 s; a missing modified time falls
        // back to the visit.
        if (!used.isValid() || (visited.isValid() && visited > used))
            used = visited;
        if (!used.isValid() || used < since)
            continue;

        const QString mime = takeString(g_bookmark_file_get_mime_type(list, uri, nullptr));
        // The existence check comes last, as it is the only one that touches the disk.
        if (!matcher.matches(mime, path) || !QFileInfo::exists(path))
            continue;
        found.append(RecentDocument{path, used});
    }
    g_strfreev(uris);
    g_bookmark_file_free(list);

    // Newest first; the stable sort keeps the list's own order among entries used at the same
    // moment.
    std::stable_sort(
        found.begin(), found.end(),
        [](const RecentDocument& a, const RecentDocument& b) { return a.lastUsed > b.lastUsed; });
    return found;
}

} // namespace vostrel
