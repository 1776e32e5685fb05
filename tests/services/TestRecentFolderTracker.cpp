/*
 * Checks how RecentFolderTracker builds, for one chosen app, a list of recent folders, each with
 * its newest document, from documents it records while that app is in front and from a
 * recent-document index, and how it publishes display rows through onChange. Most tests build a
 * Fixture of recording fakes and move its front app and clock themselves. In those tests
 * setBundleID reads the stored records and starts an index query, deliver() completes that query,
 * and each tick records the front document once. Recorded documents are kept per app as compact
 * JSON in preferences. The last tests use real parts: a file manager on a private session bus, and
 * the settings file and recently-used list of the temporary HOME, which initTestCase creates
 * before any test so that document() writes there.
 */
#include "services/RecentFolderTracker.h"

#include "platform/linux/FileManagerViewer.h"
#include "platform/linux/RecentlyUsedIndex.h"
#include "platform/linux/SettingsPreferences.h"
#include "support/FakeFileManager.h"
#include "support/FakeFileViewer.h"
#include "support/FakeFocusedDocumentProbe.h"
#include "support/FakePreferences.h"
#include "support/FakeRecentDocumentIndex.h"
#include "support/FakeWorkspace.h"
#include "support/LogCapture.h"
#include "support/PrivateBus.h"
#include "support/RecentlyUsedList.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

using Entry = RecentFolderTracker::Entry;

namespace {

// Fixture installs it with the edited type text/plain, so choosing it starts an index query;
// viewerApp is installed without types.
const QString editor = u"org.example.Editor"_s;
const QString viewerApp = u"org.example.Viewer"_s;
// 2024-03-01 12:00:00 UTC.
const QDateTime start = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);

// A document below the home folder, with its folders; made on first use.
QString document(const QString& relative)
{
    const QString path = QDir::homePath() + u'/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Relies on the temporary HOME created in initTestCase. An existing file is neither opened nor
    // rewritten, so a second call for the same path returns it unchanged.
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write("text");
    return path;
}

QString fileUrl(const QString& path)
{
    // Fully encoded, so a space becomes %20, the form recordsOnlyWhatItShould accepts; its
    // unescaped-space row is rejected.
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// "Documents/A c.txt" for each entry: folder below home, then the file name.
QStringList describe(const QList<Entry>& entries)
{
    QStringList out;
    const QString home = QDir::homePath() + u'/';
    for (const Entry& e : entries) {
        QString folder = e.folder;
        // Folders outside home stay absolute, and so does home itself, since it lacks the trailing
        // slash of the prefix.
        if (folder.startsWith(home))
            folder = folder.mid(home.size());
        out << folder + u' ' + QFileInfo(e.file).fileName();
    }
    return out;
}

// The tracker with recorded services; `now` is the tracker's clock.
struct Fixture
{
    FakeWorkspace workspace;
    FakePreferences preferences;
    FakeRecentDocumentIndex index;
    FakeFileViewer viewer;
    FakeFocusedDocumentProbe probe;
    // Returned by the front-app lambda; nullopt means no app is in front.
    std::optional<QString> front = editor;
    // Read by the tracker's clock lambda at each call, so tests move it between ticks to give
    // documents different dates.
    QDateTime now = start;
    std::unique_ptr<RecentFolderTracker> tracker;
    // Every list handed to onChange, in order; tests count the lists to see whether a change was
    // published.
    QList<QList<RecentFolder>> published;

    Fixture()
    {
        workspace.installed.insert(editor, u"/usr/share/applications/editor.desktop"_s);
        workspace.editedTypes.insert(editor, {u"text/plain"_s});
        workspace.installed.insert(viewerApp, u"/usr/share/applications/viewer.desktop"_s);
        // The Services hold references to the fakes and lambdas that capture `this`, so a Fixture
        // must stay where it was built. front and now are read at call time, so later assignments
        // take effect.
        tracker = std::make_unique<RecentFolderTracker>(
            RecentFolderTracker::Services{workspace, preferences, index, viewer, probe,
                                          [this] { return front; }, [this] { return now; }});
        tracker->onChange = [this](const QList<RecentFolder>& folders) {
            published.append(folders);
        };
    }

    // The tracked app shows `path` in front on the next tick.
    void tick(const QString& path)
    {
        // Only the editor's window is given a document, as a file URL; recordFrontmostDocument
        // then records it if the tracker accepts it.
        probe.documents.insert(editor, fileUrl(path));
        tracker->recordFrontmostDocument();
    }

    // Parses the stored bytes for one app; a missing or malformed value gives an empty array.
    QJsonArray recorded(const QString& bundleID = editor) const
    {
        return QJsonDocument::fromJson(
                   preferences.values.value(RecentFolderTracker::recordedKey(bundleID))
                       .toByteArray())
            .array();
    }

    // Writes records in the tracker's own format: date = Unix milliseconds / 1000 − 978307200, so
    // start becomes 730987200 and start.addSecs(4) becomes 730987204.
    void setRecorded(const QList<QPair<QString, QDateTime>>& documents)
    {
        QJsonArray array;
        for (const auto& [path, date] : documents)
            array.append(
                QJsonObject{{u"file"_s, path},
                            {u"date"_s, double(date.toMSecsSinceEpoch()) / 1000.0 - 978307200.0}});
        // Stored as compact JSON bytes; the "not data" row of unreadableRecordsReadAsNone shows
        // that a string value is not read.
        preferences.values.insert(RecentFolderTracker::recordedKey(editor),
                                  QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
};

} // namespace

using Documents = QList<QPair<QString, int>>;
// Lets Documents, pairs of a path below home and a number of minutes after start, serve as a QTest
// data column.
Q_DECLARE_METATYPE(Documents)

class TestRecentFolderTracker : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;

private Q_SLOTS:
    // HOME must point at the temporary folder before any test calls document() or reads
    // home-relative paths; a failed comparison here stops every test.
    void initTestCase()
    {
        m_home = std::make_unique<TemporaryHome>();
        QCOMPARE(QDir::homePath(), m_home->path() + u"/home"_s);
    }

    // Rules for usable folders, as the rows expect. A hidden component below home rejects a
    // folder, after .. is resolved, and so does snap below home. /usr, /tmp, /var, /run and /opt
    // are rejected unless home lies inside them. Removable drives, other homes and /srv are
    // usable, and the comparison is case-sensitive.
    void usableFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("usable");

        const QString home = u"/home/alice"_s;
        QTest::newRow("documents") << u"/home/alice/Documents/A"_s << home << true;
        QTest::newRow("the home folder") << u"/home/alice"_s << home << true;
        QTest::newRow("hidden folder") << u"/home/alice/Documents/.cache"_s << home << false;
        QTest::newRow("inside a hidden folder")
            << u"/home/alice/.local/share/notes"_s << home << false;
        QTest::newRow("hidden after cleaning")
            << u"/home/alice/Documents/../.secret"_s << home << false;
        QTest::newRow("snap packages") << u"/home/alice/snap/app/common"_s << home << false;
        QTest::newRow("system folder") << u"/usr/share/doc"_s << home << false;
        QTest::newRow("the system folder itself") << u"/usr"_s << home << false;
        QTest::newRow("temporary files") << u"/tmp/work"_s << home << false;
        QTest::newRow("variable data") << u"/var/lib/app"_s << home << false;
        QTest::newRow("runtime and portal folders")
            << u"/run/user/1000/doc/1a2b"_s << home << false;
        QTest::newRow("installed software") << u"/opt/app/examples"_s << home << false;
        QTest::newRow("home below /var")
            << u"/var/home/alice/Documents"_s << u"/var/home/alice"_s << true;
        QTest::newRow("home below /tmp")
            << u"/tmp/x/home/Documents/A"_s << u"/tmp/x/home"_s << true;
        // The .x component lies above home, so only components below home are checked for a
        // leading dot.
        QTest::newRow("hidden folder above home does not count")
            << u"/tmp/.x/home/Documents"_s << u"/tmp/.x/home"_s << true;
        QTest::newRow("removable drive") << u"/media/alice/USB/Reports"_s << home << true;
        QTest::newRow("another user's folder") << u"/home/bob/Shared"_s << home << true;
        QTest::newRow("a name that only begins like home")
            << u"/home/alice2/.config"_s << home << false;
        QTest::newRow("case matters") << u"/USR/share"_s << home << true;
        QTest::newRow("root as home") << u"/srv/files"_s << u"/"_s << true;
    }

    void usableFolders()
    {
        QFETCH(QString, folder);
        QFETCH(QString, home);
        QFETCH(bool, usable);
        QCOMPARE(RecentFolderTracker::isUsableFolder(folder, home), usable);
    }

    // Recorded documents come first among candidates of one folder; a later
    // date wins, equal dates leave the first.
    void candidateOrder_data()
    {
        // Paths relative to home, each dated a number of minutes after start.
        QTest::addColumn<Documents>("recorded");
        QTest::addColumn<Documents>("indexed");
        QTest::addColumn<QStringList>("folders");

        using L = Documents;
        // Folder A has c.txt at 30 minutes and a.txt at 10; only the newer c.txt represents A, and
        // A at 30 sorts before B at 20.
        QTest::newRow("newest folder first")
            << L{{u"Documents/A/c.txt"_s, 30},
                 {u"Documents/B/b.txt"_s, 20},
                 {u"Documents/A/a.txt"_s, 10}}
            << L{} << QStringList{u"Documents/A c.txt"_s, u"Documents/B b.txt"_s};
        QTest::newRow("equal dates: the recorded document stays")
            << L{{u"Documents/A/rec.txt"_s, 10}} << L{{u"Documents/A/idx.txt"_s, 10}}
            << QStringList{u"Documents/A rec.txt"_s};
        QTest::newRow("a later indexed document wins")
            << L{{u"Documents/A/rec.txt"_s, 10}} << L{{u"Documents/A/idx.txt"_s, 11}}
            << QStringList{u"Documents/A idx.txt"_s};
        QTest::newRow("both sources merge by date")
            << L{{u"Documents/A/a.txt"_s, 10}, {u"Documents/C/c.txt"_s, 5}}
            << L{{u"Projects/B/b.txt"_s, 7}}
            << QStringList{u"Documents/A a.txt"_s, u"Projects/B b.txt"_s, u"Documents/C c.txt"_s};
        // The first two documents lie in hidden folders and drop out; z.txt lies directly in
        // Documents, which is usable.
        QTest::newRow("unusable folders are skipped")
            << L{{u".local/share/x.txt"_s, 10}}
            << L{{u"Documents/.cache/y.txt"_s, 9}, {u"Documents/z.txt"_s, 8}}
            << QStringList{u"Documents z.txt"_s};
        L ten;
        for (int i = 0; i < 10; ++i)
            ten << qMakePair(u"Folders/F%1/f.txt"_s.arg(i), i);
        // Dates run from 0 to 9 minutes, so F1 and F0, the two oldest, are cut.
        QTest::newRow("the eight newest of ten")
            << ten << L{}
            << QStringList{u"Folders/F9 f.txt"_s, u"Folders/F8 f.txt"_s, u"Folders/F7 f.txt"_s,
                           u"Folders/F6 f.txt"_s, u"Folders/F5 f.txt"_s, u"Folders/F4 f.txt"_s,
                           u"Folders/F3 f.txt"_s, u"Folders/F2 f.txt"_s};
    }

    // Records must be stored before setBundleID, which reads them and starts exactly one index
    // query; delivering that query's documents then yields the merged entries.
    void candidateOrder()
    {
        QFETCH(Documents, recorded);
        QFETCH(Documents, indexed);
        QFETCH(QStringList, folders);

        Fixture f;
        QList<QPair<QString, QDateTime>> stored;
        for (const auto& [relative, minutes] : recorded)
            stored << qMakePair(QDir::homePath() + u'/' + relative, start.addSecs(minutes * 60));
        f.setRecorded(stored);
        f.tracker->setBundleID(editor);
        QCOMPARE(f.index.running.size(), 1);
        QList<RecentDocument> found;
        for (const auto& [relative, minutes] : indexed)
            found << RecentDocument{QDir::homePath() + u'/' + relative,
                                    start.addSecs(minutes * 60)};
        f.index.running.first()->deliver(found);
        QCOMPARE(describe(f.tracker->entries()), folders);
    }

    void recordsTheFrontDocument()
    {
        Fixture f;
        f.tracker->setBundleID(editor);
        // Each of the three ticks below adds a new document and emits once.
        QSignalSpy changed(f.tracker.get(), &RecentFolderTracker::entriesChanged);
        const QString a = document(u"Documents/A/a.txt"_s);
        const QString b = document(u"Documents/B/b.txt"_s);
        const QString c = document(u"Documents/A/c.txt"_s);

        f.tick(a);
        f.now = start.addSecs(2);
        f.tick(b);
        f.now = start.addSecs(4);
        f.tick(c);
        // c.txt replaces a.txt as folder A's document because it is newer; B stays second.
        QCOMPARE(describe(f.tracker->entries()),
                 (QStringList{u"Documents/A c.txt"_s, u"Documents/B b.txt"_s}));
        // Each published row holds the folder's name, its parent's name and the file name.
        QCOMPARE(f.published.last(), (QList<RecentFolder>{{u"A"_s, u"Documents"_s, u"c.txt"_s},
                                                          {u"B"_s, u"Documents"_s, u"b.txt"_s}}));
        QCOMPARE(changed.size(), 3);

        // Stored per app, newest first, dates in seconds since 2001.
        const QJsonArray stored = f.recorded();
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored.at(0).toObject().value(u"file"_s).toString(), c);
        // start is 730987200 in these units, and c was recorded 4 seconds later.
        QCOMPARE(stored.at(0).toObject().value(u"date"_s).toDouble(), 730987204.0);

        // The same document on every tick keeps its first date.
        f.now = start.addSecs(6);
        // An unchanged front document causes no write and no publish, so the stored array and the
        // publish count stay as they were.
        f.tick(c);
        QCOMPARE(f.recorded(), stored);
        QCOMPARE(f.published.size(), 3);

        // Seen again after another: to the front with the new date, once.
        f.now = start.addSecs(8);
        // a.txt moves from the back to the front with the date start + 8 seconds, 730987208, and
        // is not duplicated.
        f.tick(a);
        const QJsonArray moved = f.recorded();
        QCOMPARE(moved.size(), 3);
        QCOMPARE(moved.at(0).toObject().value(u"file"_s).toString(), a);
        QCOMPARE(moved.at(0).toObject().value(u"date"_s).toDouble(), 730987208.0);
        QCOMPARE(describe(f.tracker->entries()),
                 (QStringList{u"Documents/A a.txt"_s, u"Documents/B b.txt"_s}));
    }

    // 31 documents one second apart; only 30 are kept, so the oldest, d0, is dropped, and the list
    // runs newest first.
    void keepsThirtyDocuments()
    {
        Fixture f;
        f.tracker->setBundleID(editor);
        for (int i = 0; i < 31; ++i) {
            f.now = start.addSecs(i);
            f.tick(document(u"Many/d%1.txt"_s.arg(i)));
        }
        const QJsonArray stored = f.recorded();
        QCOMPARE(stored.size(), 30);
        QCOMPARE(QFileInfo(stored.first().toObject().value(u"file"_s).toString()).fileName(),
                 u"d30.txt"_s);
        QCOMPARE(QFileInfo(stored.last().toObject().value(u"file"_s).toString()).fileName(),
                 u"d1.txt"_s);
    }

    // A document is recorded only when the probe is trusted, the tracked app is in front and the
    // app shows a well-formed file URL; the recorded path has its escapes decoded.
    void recordsOnlyWhatItShould_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("front");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("recorded");

        const QString doc = QDir::homePath() + u"/Documents/Notes/a b.txt"_s;
        const QString url = fileUrl(doc);
        QTest::newRow("file URL, escapes decoded") << true << editor << url << doc;
        QTest::newRow("not trusted") << false << editor << url << QString();
        QTest::newRow("another app in front") << true << viewerApp << url << QString();
        QTest::newRow("no app in front") << true << QString() << url << QString();
        QTest::newRow("no document") << true << editor << QString() << QString();
        QTest::newRow("plain path") << true << editor << doc << QString();
        QTest::newRow("web address")
            << true << editor << u"https://example.org/a.txt"_s << QString();
        QTest::newRow("not a URL") << true << editor << u"file://%zz"_s << QString();
        QTest::newRow("unescaped space") << true << editor << u"file://"_s + doc << QString();
    }

    void recordsOnlyWhatItShould()
    {
        QFETCH(bool, trusted);
        QFETCH(QString, front);
        QFETCH(QString, shown);
        QFETCH(QString, recorded);

        Fixture f;
        f.tracker->setBundleID(editor);
        f.probe.trusted = trusted;
        // An empty front column means no app in front.
        f.front = front.isEmpty() ? std::nullopt : std::optional(front);
        if (!shown.isEmpty())
            f.probe.documents.insert(editor, shown);
        f.tracker->recordFrontmostDocument();
        const QJsonArray stored = f.recorded();
        QCOMPARE(stored.isEmpty(), recorded.isEmpty());
        if (!recorded.isEmpty())
            QCOMPARE(stored.first().toObject().value(u"file"_s).toString(), recorded);
        // The windows of other apps are never looked at.
        if (!trusted || front != editor)
            QVERIFY(f.probe.asked.isEmpty());
    }

    // Without setBundleID nothing is tracked: the probe is not asked and preferences are never
    // written.
    void recordsNothingWhileOff()
    {
        Fixture f;
        f.probe.documents.insert(editor, fileUrl(document(u"Documents/a.txt"_s)));
        f.tracker->recordFrontmostDocument();
        QVERIFY(f.probe.asked.isEmpty());
        QVERIFY(f.preferences.writes.isEmpty());
    }

    // Each row stores a value that must be dropped as a whole: a string instead of bytes, broken
    // JSON, an object, a date given as text, an entry without a file, or a date far outside what
    // QDateTime can hold.
    void unreadableRecordsReadAsNone_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("not data") << QVariant(u"[]"_s);
        QTest::newRow("not JSON") << QVariant(QByteArray("{{"));
        QTest::newRow("not an array") << QVariant(QByteArray("{\"file\":\"/a\",\"date\":1}"));
        QTest::newRow("date as text")
            << QVariant(QByteArray("[{\"file\":\"/home/a.txt\",\"date\":\"1\"}]"));
        QTest::newRow("missing file") << QVariant(QByteArray("[{\"date\":1}]"));
        QTest::newRow("date out of range")
            << QVariant(QByteArray("[{\"file\":\"/home/a.txt\",\"date\":1e300}]"));
    }

    void unreadableRecordsReadAsNone()
    {
        QFETCH(QVariant, stored);
        Fixture f;
        f.preferences.values.insert(RecentFolderTracker::recordedKey(editor), stored);
        f.tracker->setBundleID(editor);
        QVERIFY(f.tracker->entries().isEmpty());
        // The next recording starts over.
        f.tick(document(u"Documents/A/a.txt"_s));
        // Exactly one record after the tick shows that the bad value was replaced, not extended.
        QCOMPARE(f.recorded().size(), 1);
        QCOMPARE(describe(f.tracker->entries()), QStringList{u"Documents/A a.txt"_s});
    }

    // The query asks for the app's edited types from 90 days before now and is started once.
    // bundleIDChanged fires for editor, viewerApp and nullopt but not for the repeated editor,
    // three times in all.
    void switchesApps()
    {
        Fixture f;
        QSignalSpy idChanged(f.tracker.get(), &RecentFolderTracker::bundleIDChanged);
        f.tracker->setBundleID(editor);
        QCOMPARE(f.index.made, 1);
        const auto* query = f.index.running.first();
        QCOMPARE(query->types, QStringList{u"text/plain"_s});
        QCOMPARE(query->since, start.addDays(-90));
        QCOMPARE(query->starts, 1);
        query = nullptr;
        // Delivering one document publishes the first list.
        f.index.running.first()->deliver({{document(u"Documents/A/a.txt"_s), start}});
        QCOMPARE(f.published.size(), 1);

        // The same app again changes nothing.
        f.tracker->setBundleID(editor);
        QCOMPARE(f.index.made, 1);
        QCOMPARE(idChanged.size(), 1);

        // An app without document types: no query, its recorded documents only.
        f.tracker->setBundleID(viewerApp);
        QVERIFY(f.index.running.isEmpty());
        QCOMPARE(f.tracker->bundleID(), std::optional(viewerApp));
        QCOMPARE(f.published.size(), 2);
        QVERIFY(f.published.last().isEmpty());

        // Off: one empty list, even when it was empty already.
        f.tracker->setBundleID(std::nullopt);
        QCOMPARE(f.published.size(), 3);
        QVERIFY(f.published.last().isEmpty());
        // A second nullopt neither publishes nor signals.
        f.tracker->setBundleID(std::nullopt);
        QCOMPARE(f.published.size(), 3);
        QCOMPARE(idChanged.size(), 3);
    }

    // A query that fails to start is logged as critical under vostrel.recentfolders, and the
    // recorded documents are still shown.
    void queryThatDoesNotStartIsLogged()
    {
        Fixture f;
        f.index.startSucceeds = false;
        f.setRecorded({{document(u"Documents/A/a.txt"_s), start}});
        LogCapture log;
        f.tracker->setBundleID(editor);
        QCOMPARE(log.texts(u"vostrel.recentfolders"_s),
                 QStringList{u"Recent documents query did not start"_s});
        QCOMPARE(log.entries().first().type, QtCriticalMsg);
        QCOMPARE(describe(f.tracker->entries()), QStringList{u"Documents/A a.txt"_s});
    }

    // folderAccessGranted does nothing before an app is chosen. Afterwards it makes a second query
    // that replaces the first, so two were made but only one is running, and needsAccess stays
    // false without a signal.
    void accessGrantedSearchesAgain()
    {
        Fixture f;
        QSignalSpy accessChanged(f.tracker.get(), &RecentFolderTracker::needsAccessChanged);
        f.tracker->folderAccessGranted();
        QCOMPARE(f.index.made, 0);
        f.tracker->setBundleID(editor);
        f.index.running.first()->deliver({{document(u"Documents/A/a.txt"_s), start}});
        f.tracker->folderAccessGranted();
        QCOMPARE(f.index.made, 2);
        QCOMPARE(f.index.running.size(), 1);
        // The results found so far stay until the new search reports.
        QCOMPARE(describe(f.tracker->entries()), QStringList{u"Documents/A a.txt"_s});
        QVERIFY(!f.tracker->needsAccess());
        QCOMPARE(accessChanged.size(), 0);
    }

    // openFolder checks the disk when it is called. A missing document opens its folder, a missing
    // folder gives fileUnavailable, and any index outside the list, or any call with no list,
    // gives noRecentFolder.
    void opensFolders()
    {
        Fixture f;
        QCOMPARE(f.tracker->openFolder(0, false), ExecutionError::noRecentFolder());
        QCOMPARE(f.tracker->openFolder(-1, true), ExecutionError::noRecentFolder());

        const QString kept = document(u"Documents/Keep/k.txt"_s);
        const QString gone = document(u"Documents/Gone/g.txt"_s);
        const QString removed = document(u"Documents/Removed/r.txt"_s);
        // Dates of 10, 5 and 0 seconds give the order kept, gone, removed, at indexes 0, 1 and 2.
        f.setRecorded({{kept, start.addSecs(10)}, {gone, start.addSecs(5)}, {removed, start}});
        f.tracker->setBundleID(editor);
        QCOMPARE(f.tracker->entries().size(), 3);
        // The files are removed after setBundleID, so entries still list all three.
        QFile::remove(gone);
        QVERIFY(QDir(QFileInfo(removed).path()).removeRecursively());

        QCOMPARE(f.tracker->openFolder(1, false), std::nullopt);
        QCOMPARE(f.workspace.opened, QStringList{u"file:"_s + QFileInfo(gone).path()});
        QCOMPARE(f.tracker->openFolder(2, false), ExecutionError::fileUnavailable());
        QCOMPARE(f.tracker->openFolder(3, false), ExecutionError::noRecentFolder());
        // 1 << 32 is 4294967296; cut to 32 bits it would become 0 and open the first entry, so
        // noRecentFolder here requires the full value to be compared.
        QCOMPARE(f.tracker->openFolder(qint64(1) << 32, false), ExecutionError::noRecentFolder());

        // Shown selected; a deleted document opens its folder instead.
        QCOMPARE(f.tracker->openFolder(0, true), std::nullopt);
        QCOMPARE(f.viewer.shown, QStringList{kept});
        // Revealing a deleted document shows nothing in the viewer and opens its folder through
        // the workspace instead, as the second opened URL.
        QCOMPARE(f.tracker->openFolder(1, true), std::nullopt);
        QCOMPARE(f.viewer.shown.size(), 1);
        QCOMPARE(f.workspace.opened.size(), 2);

        // No file manager answers: the folder opens.
        f.viewer.answers = false;
        QCOMPARE(f.tracker->openFolder(0, true), std::nullopt);
        // The fallback happens later, hence the wait.
        QTRY_COMPARE(f.workspace.opened.size(), 3);
        QCOMPARE(f.workspace.opened.last(), u"file:"_s + QFileInfo(kept).path());
    }

    // The folder's app starts after the key's result went out: a failure
    // then is logged.
    void logsFoldersThatDoNotOpen()
    {
        Fixture f;
        f.workspace.launchOutcome = {Workspace::LaunchOutcome::Status::failed, u"No app."_s};
        f.setRecorded({{document(u"Documents/A/a.txt"_s), start}});
        f.tracker->setBundleID(editor);
        LogCapture log;
        // openFolder reports no error even though the launch fails; the failure text, with the
        // workspace's message appended, reaches the log afterwards.
        QCOMPARE(f.tracker->openFolder(0, false), std::nullopt);
        QTRY_COMPARE(log.texts(u"vostrel.recentfolders"_s),
                     QStringList{u"The file could not be opened. No app."_s});
    }

    // Showing a file through a file manager on a private session bus.
    void revealsThroughTheFileManager()
    {
        // A private session bus carries a fake file manager, which the real FileManagerViewer
        // reaches over its own connection. Its request must carry the document's fully encoded
        // URL, with the space in the name as %20.
        PrivateBus bus(u"session"_s);
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        FakeFileManager manager(bus);
        QVERIFY(manager.isConnected());
        FileManagerViewer viewer(bus.connect(u"tracker"_s));
        // The Fixture's own tracker is not used here; a second tracker shares its fakes but
        // reveals through the real viewer.
        Fixture f;
        const QString doc = document(u"Documents/Shown/report 1.txt"_s);
        f.setRecorded({{doc, start}});
        RecentFolderTracker tracker(
            RecentFolderTracker::Services{f.workspace, f.preferences, f.index, viewer, f.probe,
                                          [] { return editor; }, [] { return start; }});
        tracker.setBundleID(editor);
        QCOMPARE(tracker.openFolder(0, true), std::nullopt);
        QTRY_COMPARE(
            manager.requests,
            QStringList{u"ShowItems "_s + QUrl::fromLocalFile(doc).toString(QUrl::FullyEncoded)});
    }

    // Display rows give the folder's name, its parent's name (or / when the parent is the root)
    // and the file name; the root itself is named /, and non-ASCII names pass through unchanged.
    void publishesDisplayNames()
    {
        Fixture f;
        f.tracker->publish({Entry{u"/home/alice/Documents/Ünï"_s,
                                  u"/home/alice/Documents/Ünï/read me.txt"_s, start},
                            Entry{u"/srv"_s, u"/srv/x.txt"_s, start},
                            Entry{u"/"_s, u"/top.txt"_s, start}});
        QCOMPARE(f.published.last(),
                 (QList<RecentFolder>{{u"Ünï"_s, u"Documents"_s, u"read me.txt"_s},
                                      {u"srv"_s, u"/"_s, u"x.txt"_s},
                                      {u"/"_s, u"/"_s, u"top.txt"_s}}));
    }

    // The grants go to the real settings file of the temporary HOME.
    void keepsAccessGrants()
    {
        // The key is cleared first, so every run starts with no grants.
        SettingsPreferences preferences;
        preferences.remove(u"recentFoldersAccess"_s);
        const QString first = QFileInfo(document(u"Granted/One, Two/x"_s)).path();
        // Folder names containing a comma and @ByteArray(x) must come back exactly as they were
        // chosen.
        const QString second = QFileInfo(document(u"Granted/@ByteArray(x)/x"_s)).path();
        // Makes a chooser callback that always answers `folder`.
        const auto choose = [](std::optional<QString> folder) {
            return [folder] { return folder; };
        };

        // No choice, a file and a relative path are each refused and store nothing.
        QVERIFY(!RecentFolderTracker::requestFolderAccess(preferences, choose(std::nullopt)));
        QVERIFY(!RecentFolderTracker::requestFolderAccess(preferences,
                                                          choose(document(u"Granted/file.txt"_s))));
        QVERIFY(!RecentFolderTracker::requestFolderAccess(preferences, choose(u"relative"_s)));
        QCOMPARE(preferences.value(u"recentFoldersAccess"_s), std::nullopt);

        QVERIFY(RecentFolderTracker::requestFolderAccess(preferences, choose(first)));
        // Granting the same folder twice, and a folder with a trailing slash, each succeed. Yet
        // the list holds only two entries, as encoded file-name bytes, read back from the file
        // through a fresh SettingsPreferences.
        QVERIFY(RecentFolderTracker::requestFolderAccess(preferences, choose(first)));
        QVERIFY(RecentFolderTracker::requestFolderAccess(preferences, choose(second + u'/')));
        const QVariantList expected{QFile::encodeName(first), QFile::encodeName(second)};
        QCOMPARE(SettingsPreferences().value(u"recentFoldersAccess"_s), QVariant(expected));

        // Something else under the key is started over.
        preferences.setValue(u"recentFoldersAccess"_s, u"text"_s);
        // A non-list value under the key is replaced by a list holding only the new grant.
        QVERIFY(RecentFolderTracker::requestFolderAccess(preferences, choose(first)));
        QCOMPARE(SettingsPreferences().value(u"recentFoldersAccess"_s),
                 QVariant(QVariantList{QFile::encodeName(first)}));
    }

    // The recently-used list of the temporary HOME, as GTK apps write it.
    void followsTheRecentlyUsedList()
    {
        // Of the four entries only draft.txt qualifies: old.txt is older than the 90-day window,
        // p.png has a type the editor does not edit, and h.txt lies in a hidden folder.
        const QString list = RecentlyUsedIndex::defaultPath();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(writeRecentlyUsed(
            list, {{document(u"Work/Old/old.txt"_s), u"text/plain"_s, now.addDays(-100)},
                   {document(u"Work/Report/draft.txt"_s), u"text/plain"_s, now.addDays(-2)},
                   {document(u"Work/Photos/p.png"_s), u"image/png"_s, now.addDays(-1)},
                   {document(u".cache/Hidden/h.txt"_s), u"text/plain"_s, now.addDays(-1)}}));

        FakeWorkspace workspace;
        workspace.installed.insert(editor, u"/usr/share/applications/editor.desktop"_s);
        workspace.editedTypes.insert(editor, {u"text/plain"_s});
        FakePreferences preferences;
        RecentlyUsedIndex index;
        FakeFileViewer viewer;
        FakeFocusedDocumentProbe probe;
        RecentFolderTracker tracker(RecentFolderTracker::Services{
            workspace, preferences, index, viewer, probe, [] { return editor; }});
        QList<QList<RecentFolder>> published;
        tracker.onChange = [&](const QList<RecentFolder>& folders) { published << folders; };

        tracker.setBundleID(editor);
        // The real index reports later, so the first publication is awaited.
        QTRY_COMPARE(published.size(), 1);
        QCOMPARE(published.last(), (QList<RecentFolder>{{u"Report"_s, u"Work"_s, u"draft.txt"_s}}));

        // Rewriting the list with a newer Markdown document leads to a second publication, newest
        // folder first, without any call on the tracker.
        QVERIFY(writeRecentlyUsed(
            list, {{document(u"Work/Report/draft.txt"_s), u"text/plain"_s, now.addDays(-2)},
                   {document(u"Work/Notes/n.md"_s), u"text/markdown"_s, now.addSecs(-60)}}));
        QTRY_COMPARE(published.size(), 2);
        QCOMPARE(published.last(), (QList<RecentFolder>{{u"Notes"_s, u"Work"_s, u"n.md"_s},
                                                        {u"Report"_s, u"Work"_s, u"draft.txt"_s}}));
    }
};

QTEST_MAIN(TestRecentFolderTracker)
#include "TestRecentFolderTracker.moc"
