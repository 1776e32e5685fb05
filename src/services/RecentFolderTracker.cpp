/*
 * Tracks the folders one app, chosen by bundle id, last worked in. Documents come from two
 * sources: the app's focused document, recorded as JSON in the preferences, and an index query
 * over the app's document types for the last indexDays. refresh merges both sources and drops
 * unusable folders. It then keeps the newest document per folder, sorts newest first and caps the
 * list at maxFolders. Only when the list differs does it store it and pass it to onChange as
 * RecentFolder items. openFolder acts on an index into that stored list.
 */
#include "services/RecentFolderTracker.h"

#include "model/Json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vostrel {

namespace {

Q_LOGGING_CATEGORY(lcRecentFolders, "vostrel.recentfolders")

const QString accessKey = u"recentFoldersAccess"_s;

// Seconds between 1970-01-01 and 2001-01-01, the epoch of recorded dates.
constexpr double referenceEpoch = 978307200.0;

// Folders of the system and of installed software: documents opened there
// are not the user's work.
const QStringList systemFolders{
    u"/bin/"_s,   u"/boot/"_s, u"/dev/"_s,  u"/etc/"_s, u"/lib/"_s,  u"/lib32/"_s,
    u"/lib64/"_s, u"/opt/"_s,  u"/proc/"_s, u"/run/"_s, u"/sbin/"_s, u"/snap/"_s,
    u"/sys/"_s,   u"/tmp/"_s,  u"/usr/"_s,  u"/var/"_s,
};
// Folders below the home folder that hold installed software.
const QStringList homeSoftwareFolders{u"/snap/"_s};

QString translated(const char* text)
{
    return QCoreApplication::translate("Vostrel", text);
}

double toReferenceSeconds(const QDateTime& time)
{
    // For example, 2001-01-01T00:00:00Z gives 978307200 − 978307200 = 0.
    return double(time.toMSecsSinceEpoch()) / 1000.0 - referenceEpoch;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Beyond some 30,000 years a date means nothing.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e12)
        return {};
    // Rounds to the nearest millisecond and gives a UTC time.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds + referenceEpoch) * 1000.0)),
                                          Qt::UTC);
}

// The folder that holds a document.
QString folderOf(const QString& file)
{
    // For example, "/a/b/c.txt" gives "/a/b". "/c.txt" (slash at 0) and a slash-less "c.txt" (−1)
    // both give "/".
    const QString clean = QDir::cleanPath(file);
    const qsizetype slash = clean.lastIndexOf(u'/');
    if (slash <= 0)
        return u"/"_s;
    return clean.left(slash);
}

// The last component of a path as a file manager names it; "/" for the root.
QString displayName(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // QFileInfo gives an empty file name for the root.
    if (clean == u"/")
        return clean;
    return QFileInfo(clean).fileName();
}

bool hasHiddenComponent(QStringView path)
{
    // Empty pieces from a leading slash are skipped. "/.config/x/" counts as hidden, while
    // "/Docs/x/" does not.
    for (const QStringView piece : path.split(u'/', Qt::SkipEmptyParts)) {
        if (piece.startsWith(u'.'))
            return true;
    }
    return false;
}

} // namespace

RecentFolder RecentFolderTracker::Entry::recentFolder() const
{
    // For example, a folder "/home/u/Work/Report" holding "a.txt" gives ("Report", "Work",
    // "a.txt").
    return RecentFolder{displayName(folder), displayName(folderOf(folder)), displayName(file)};
}

RecentFolderTracker::RecentFolderTracker(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{}

RecentFolderTracker::~RecentFolderTracker() = default;

QString RecentFolderTracker::recordedKey(const QString& bundleID)
{
    return u"recentDocuments."_s + bundleID;
}

void RecentFolderTracker::setBundleID(const std::optional<QString>& bundleID)
{
    // The same id, or none twice, changes nothing and keeps the running query.
    if (bundleID == m_bundleID)
        return;
    m_bundleID = bundleID;
    Q_EMIT bundleIDChanged();
    // The old query and its entries are dropped first, so results for the previous app never mix
    // into the new list.
    stopQuery();
    m_indexEntries.clear();
    if (m_bundleID) {
        startQuery(*m_bundleID);
        // Shows the recorded documents at once, before the query reports.
        refresh();
    } else {
        setEntries({});
        // Publishes the empty list even when the entries were already empty.
        publish({});
    }
}

void RecentFolderTracker::recordFrontmostDocument()
{
    if (!m_bundleID || !m_services.probe.isTrusted())
        return;
    const std::optional<QString> front =
        m_services.frontmostApp ? m_services.frontmostApp() : std::nullopt;
    // Only a document of the tracked app, while that app is frontmost, is recorded.
    if (!front || *front != *m_bundleID)
        return;
    const std::optional<QString> document = m_services.probe.focusedDocument(*m_bundleID);
    if (!document)
        return;
    const QUrl url(*document, QUrl::StrictMode);
    // Only a well-formed file URL with an absolute local path is recorded.
    if (!url.isValid() || !url.isLocalFile())
        return;
    const QString path = url.toLocalFile();
    if (!QDir::isAbsolutePath(path))
        return;

    QList<Recorded> list = loadRecorded(*m_bundleID);
    // A document that is already first causes no write and no refresh.
    if (!list.isEmpty() && list.first().file == path)
        return;
    // Moves a known file to the front with a new date. For example, [A, B, C] and B gives [B, A,
    // C]. Past maxRecorded, the oldest entries at the end are dropped.
    list.removeIf([&path](const Recorded& r) { return r.file == path; });
    list.prepend(Recorded{path, toReferenceSeconds(m_services.now())});
    if (list.size() > maxRecorded)
        list.resize(maxRecorded);
    saveRecorded(list, *m_bundleID);
    refresh();
}

void RecentFolderTracker::startQuery(const QString& bundleID)
{
    const QStringList types = documentTypes(m_services.workspace, bundleID);
    // With no document types there is no query, and only recorded documents show.
    if (types.isEmpty())
        return;
    // With indexDays 30 the window starts 2,592,000 seconds before now.
    const QDateTime since = m_services.now().addSecs(-qint64(indexDays) * 24 * 60 * 60);
    m_query = m_services.index.query(types, since);
    // A result that arrives after the tracker is gone is ignored.
    m_query->onResults = [self = QPointer(this)] {
        if (self)
            self->takeQueryResults();
    };
    // A failed start is only logged, and the recorded documents still show.
    if (!m_query->start())
        qCCritical(lcRecentFolders, "Recent documents query did not start");
}

void RecentFolderTracker::stopQuery()
{
    m_query.reset();
}

void RecentFolderTracker::takeQueryResults()
{
    if (!m_query)
        return;
    const QList<RecentDocument> results = m_query->results();
    QList<Entry> entries;
    // Only the first maxIndexResults results are considered. Relative paths and undated documents
    // are skipped.
    for (qsizetype i = 0; i < results.size() && i < maxIndexResults; ++i) {
        const RecentDocument& document = results.at(i);
        if (!QDir::isAbsolutePath(document.path) || !document.lastUsed.isValid())
            continue;
        const QString file = QDir::cleanPath(document.path);
        entries.append(Entry{folderOf(file), file, document.lastUsed});
    }
    // Replaces the earlier index entries instead of adding to them.
    m_indexEntries = entries;
    refresh();
}

void RecentFolderTracker::refresh()
{
    if (!m_bundleID)
        return;
    QList<Entry> candidates;
    for (const Recorded& r : loadRecorded(*m_bundleID)) {
        const QString file = QDir::cleanPath(r.file);
        candidates.append(Entry{folderOf(file), file, fromReferenceSeconds(r.date)});
    }
    // Recorded documents come before index documents. Because only a strictly newer date replaces
    // a kept entry, a recorded document wins a tie for its folder.
    candidates.append(m_indexEntries);

    const QString home = QDir::homePath();
    QList<Entry> kept;
    QHash<QString, qsizetype> byFolder;
    for (const Entry& candidate : std::as_const(candidates)) {
        if (!isUsableFolder(candidate.folder, home))
            continue;
        const QString key = QDir::cleanPath(candidate.folder);
        const auto it = byFolder.constFind(key);
        if (it == byFolder.constEnd()) {
            byFolder.insert(key, kept.size());
            kept.append(candidate);
        } else if (candidate.date > kept.at(*it).date) {
            kept[*it] = candidate;
        }
    }
    // Newest first. The sort is stable, so equal dates keep the merge order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Entry& a, const Entry& b) { return a.date > b.date; });
    if (kept.size() > maxFolders)
        kept.resize(maxFolders);
    // An unchanged list raises no signal and calls no onChange.
    if (kept == m_entries)
        return;
    setEntries(kept);
    publish(kept);
}

bool RecentFolderTracker::isUsableFolder(const QString& folder, const QString& home)
{
    QString p = QDir::cleanPath(folder);
    // The trailing slash makes prefixes match whole components: "/usr/" matches "/usr/x/" but not
    // "/usrdata/", and "/tmp" itself is rejected.
    if (!p.endsWith(u'/'))
        p += u'/';
    const QString h = QDir::cleanPath(home);
    // Folders below home are tested first. A home such as "/var/home/u" therefore keeps its
    // folders even though "/var/" is a system folder. A home of "/" takes the system check
    // instead.
    if (h.startsWith(u'/') && h != u"/" && p.startsWith(h + u'/')) {
        // below keeps its leading slash. For example, "/snap/app/" is rejected as software, and
        // "/Docs/.git/" is rejected as hidden.
        const QStringView below = QStringView(p).mid(h.size());
        for (const QString& software : homeSoftwareFolders) {
            if (below.startsWith(software))
                return false;
        }
        return !hasHiddenComponent(below);
    }
    for (const QString& system : systemFolders) {
        if (p.startsWith(system))
            return false;
    }
    return !hasHiddenComponent(p);
}

void RecentFolderTracker::publish(const QList<Entry>& entries)
{
    // Without a callback, no list is built.
    if (!onChange)
        return;
    QList<RecentFolder> folders;
    folders.reserve(entries.size());
    for (const Entry& entry : entries)
        folders.append(entry.recentFolder());
    onChange(folders);
}

std::optional<ExecutionError> RecentFolderTracker::openFolder(qint64 index, bool revealFile)
{
    // An out-of-range index gives the access error while access is missing, else noRecentFolder.
    if (index < 0 || index >= m_entries.size())
        return m_needsAccess ? ExecutionError::recentFoldersNeedAccess()
                             : ExecutionError::noRecentFolder();
    return openEntry(m_entries.at(index), revealFile);
}

std::optional<ExecutionError> RecentFolderTracker::openEntry(const Entry& entry, bool revealFile)
{
    // The file is revealed only if it still exists; otherwise the folder opens directly.
    if (revealFile && QFileInfo::exists(entry.file)) {
        // Without a file manager to show it, the folder opens instead.
        const QString folder = entry.folder;
        m_services.viewer.showFile(entry.file, [self = QPointer(this), folder](bool shown) {
            if (!self || shown)
                return;
            if (const std::optional<ExecutionError> error = self->openPath(folder))
                qCCritical(lcRecentFolders, "%s", qUtf8Printable(error->userText()));
        });
        // Reports success at once. The viewer answers later, and a failed reveal falls back to the
        // folder, with its error only logged.
        return std::nullopt;
    }
    return openPath(entry.folder);
}

std::optional<ExecutionError> RecentFolderTracker::openPath(const QString& folder)
{
    // A missing folder fails at once, before anything is launched.
    if (!QFileInfo(folder).isDir())
        return ExecutionError::fileUnavailable();
    // The folder's app starts later; a failure then can only be logged.
    m_services.workspace.openFile(folder, this, [](const Workspace::LaunchOutcome& outcome) {
        if (outcome.status != Workspace::LaunchOutcome::Status::done)
            qCCritical(lcRecentFolders, "%s %s",
                       qUtf8Printable(ExecutionError::fileUnavailable().userText()),
                       qUtf8Printable(outcome.description));
    });
    return std::nullopt;
}

void RecentFolderTracker::folderAccessGranted()
{
    // needsAccessChanged is raised only when the flag actually changes.
    if (m_needsAccess) {
        m_needsAccess = false;
        Q_EMIT needsAccessChanged();
    }
    if (!m_bundleID)
        return;
    // The results found so far stay until the new search reports.
    stopQuery();
    startQuery(*m_bundleID);
    refresh();
}

bool RecentFolderTracker::requestFolderAccess(
    Preferences& preferences, const std::function<std::optional<QString>()>& chooseFolder)
{
    const std::optional<QString> chosen = chooseFolder ? chooseFolder() : std::nullopt;
    if (!chosen || chosen->isEmpty())
        return false;
    const QFileInfo info(*chosen);
    // Only an existing absolute folder is stored, as its cleaned path in file-name encoding.
    if (!info.isAbsolute() || !info.isDir())
        return false;
    const QByteArray bookmark = QFile::encodeName(QDir::cleanPath(info.absoluteFilePath()));

    QVariantList kept;
    if (const std::optional<QVariant> stored = preferences.value(accessKey);
        stored && stored->typeId() == QMetaType::QVariantList) {
        // A stored list holding anything other than byte arrays is replaced whole. A path already
        // present is not added twice, yet the call still returns true.
        kept = stored->toList();
        const bool allData = std::all_of(kept.cbegin(), kept.cend(), [](const QVariant& v) {
            return v.typeId() == QMetaType::QByteArray;
        });
        if (!allData)
            kept.clear();
    }
    if (!kept.contains(QVariant(bookmark))) {
        kept.append(bookmark);
        preferences.setValue(accessKey, kept);
    }
    return true;
}

QString RecentFolderTracker::accessPanelMessage()
{
    return translated(QT_TRANSLATE_NOOP("Vostrel", "Vostrel shows the folders you worked in last. "
                                                   "Allow access to your home folder or the drive "
                                                   "with your documents."));
}

QString RecentFolderTracker::accessPanelPrompt()
{
    return translated(QT_TRANSLATE_NOOP("Vostrel", "Allow Access"));
}

QStringList RecentFolderTracker::documentTypes(const Workspace& workspace, const QString& bundleID)
{
    return workspace.documentTypes(bundleID);
}

QList<RecentFolderTracker::Recorded>
RecentFolderTracker::loadRecorded(const QString& bundleID) const
{
    const std::optional<QVariant> stored = m_services.preferences.value(recordedKey(bundleID));
    // A missing value, a value that is not bytes, bad JSON or a non-array gives an empty list.
    if (!stored || stored->typeId() != QMetaType::QByteArray)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    try {
        const JsonPath root;
        const QJsonValue value(document.array());
        return readArray(JsonReader(value, root), [](const JsonReader& element) {
            const JsonObjectReader o(element.value(), element.path());
            const Recorded r{o.string("file"_L1), o.number("date"_L1)};
            // A non-finite date or one beyond the accepted range fails the element.
            if (!std::isfinite(r.date) || !fromReferenceSeconds(r.date).isValid())
                element.fail(DecodingError::Kind::dataCorrupted, u"not a date"_s);
            return r;
        });
    } catch (const DecodingError&) {
        return {};
    }
}

void RecentFolderTracker::saveRecorded(const QList<Recorded>& list, const QString& bundleID)
{
    QJsonArray array;
    for (const Recorded& r : list)
        array.append(QJsonObject{{u"file"_s, r.file}, {u"date"_s, r.date}});
    m_services.preferences.setValue(recordedKey(bundleID),
                                    QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void RecentFolderTracker::setEntries(const QList<Entry>& entries)
{
    // Equal entries raise no entriesChanged.
    if (entries == m_entries)
        return;
    m_entries = entries;
    Q_EMIT entriesChanged();
}

} // namespace vostrel
