#pragma once

// The folders the user worked in last with one app: the app of the served
// app profile. Two sources feed them: the documents recorded while the app
// was in front (kept per app in the preferences, at most 30), and the
// desktop's recently-used list searched for the app's document types over
// the last 90 days. The newest 8 usable folders are published through
// `onChange`; Recent Folders keys open them through `openFolder`.
//
// A user's own files need no access grant on Linux, so nothing raises
// `needsAccess`; the access steps are kept for desktops that confine apps.

#include "platform/FileViewer.h"
#include "platform/FocusedDocumentProbe.h"
#include "platform/Preferences.h"
#include "platform/RecentDocumentIndex.h"
#include "platform/Workspace.h"
#include "server/RecentFolder.h"
#include "services/ExecutionError.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vostrel {

class RecentFolderTracker final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        QList<vostrel::RecentFolderTracker::Entry> entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(bool needsAccess READ needsAccess NOTIFY needsAccessChanged)

public:
    // One recent folder: the folder, the document used last in it, and when.
    struct Entry
    {
        QString folder;
        QString file;
        QDateTime date;

        bool operator==(const Entry&) const = default;
        // The folder as devices show it.
        RecentFolder recentFolder() const;
    };

    // What the tracker works with. `frontmostApp` gives the bundle identifier
    // of the app in front, if any; `now` the current time.
    struct Services
    {
        const Workspace& workspace;
        Preferences& preferences;
        RecentDocumentIndex& index;
        FileViewer& viewer;
        const FocusedDocumentProbe& probe;
        std::function<std::optional<QString>()> frontmostApp;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    static constexpr qsizetype maxRecorded = 30;
    static constexpr qsizetype maxIndexResults = 400;
    static constexpr qsizetype maxFolders = 8;
    static constexpr int indexDays = 90;

    explicit RecentFolderTracker(Services services, QObject* parent = nullptr);
    ~RecentFolderTracker() override;

    // Raised by publish with the folders as devices show them.
    std::function<void(const QList<RecentFolder>&)> onChange;

    // The current recent folders, newest first.
    const QList<Entry>& entries() const { return m_entries; }
    // The tracked app; nothing while tracking is off.
    const std::optional<QString>& bundleID() const { return m_bundleID; }
    // True while the tracker lacks access to the user's documents.
    bool needsAccess() const { return m_needsAccess; }

    // Tracks another app, or none.
    void setBundleID(const std::optional<QString>& bundleID);
    // Records the document the tracked app shows in front. Called every 2 seconds.
    void recordFrontmostDocument();
    // Opens the recent folder at `index` (0 = newest), or shows its document
    // selected in a file manager window; the error for a key without folder
    // or a folder that is gone. The folder's app starts after the call: a
    // failure to start it is logged.
    [[nodiscard]] std::optional<ExecutionError> openFolder(qint64 index, bool revealFile);
    // Access was granted: searches again.
    void folderAccessGranted();
    // Raises onChange with the entries.
    void publish(const QList<Entry>& entries);

    // Asks the user for a folder through `chooseFolder` (a folder dialog
    // showing accessPanelMessage() and accessPanelPrompt(), starting in the
    // home folder) and keeps it under "recentFoldersAccess"; false when none
    // was chosen or it is not a folder. A folder already kept is not added again.
    static bool requestFolderAccess(Preferences& preferences,
                                    const std::function<std::optional<QString>()>& chooseFolder);
    static QString accessPanelMessage();
    static QString accessPanelPrompt();

    // The document types the app edits.
    static QStringList documentTypes(const Workspace& workspace, const QString& bundleID);

    // Whether a folder may be listed: not a system folder, not inside a hidden
    // folder. Inside the home folder only the folders below it count.
    static bool isUsableFolder(const QString& folder, const QString& home);

    static QString recordedKey(const QString& bundleID);

Q_SIGNALS:
    void entriesChanged();
    void bundleIDChanged();
    void needsAccessChanged();

private:
    struct Recorded
    {
        QString file;
        // Seconds since 2001-01-01 00:00:00 UTC.
        double date = 0;
    };

    void startQuery(const QString& bundleID);
    void stopQuery();
    void takeQueryResults();
    void refresh();
    std::optional<ExecutionError> openEntry(const Entry& entry, bool revealFile);
    std::optional<ExecutionError> openPath(const QString& folder);
    QList<Recorded> loadRecorded(const QString& bundleID) const;
    void saveRecorded(const QList<Recorded>& list, const QString& bundleID);
    void setEntries(const QList<Entry>& entries);

    Services m_services;
    QList<Entry> m_entries;
    std::optional<QString> m_bundleID;
    bool m_needsAccess = false;
    std::unique_ptr<RecentDocumentQuery> m_query;
    QList<Entry> m_indexEntries;
};

} // namespace vostrel

Q_DECLARE_METATYPE(vostrel::RecentFolderTracker::Entry)
