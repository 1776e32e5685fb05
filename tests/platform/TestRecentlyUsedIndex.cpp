/*
 * Tests how RecentlyUsedIndex reads a bookmark list kept in a temporary HOME. Each test writes
 * entries with writeRecentlyUsed and then either parses the bytes directly with read() or runs a
 * query that watches the file. The fixture creates real files under HOME/Documents, because
 * entries for files that do not exist are expected to be dropped. All times count back from one
 * UTC instant fixed when the fixture is built, and every read uses a cutoff 90 days before it. All
 * tests share the single list at defaultPath(), so each test overwrites or removes it before
 * relying on its contents.
 */
#include "platform/linux/RecentlyUsedIndex.h"
#include "support/RecentlyUsedList.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

// Lets QTest data columns hold whole lists of entries.
Q_DECLARE_METATYPE(QList<RecentlyUsedEntry>)

// The recently-used list of a temporary HOME, written by GLib's own bookmark
// writer as GTK apps write it.
class TestRecentlyUsedIndex : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    // Documents folder of the temporary HOME, set in initTestCase; every path document() returns
    // lies under it.
    QString m_docs;
    // Fixed once so that the daysAgo values in data rows and the 90-day cutoff in the test bodies
    // share one reference point; daysAgo(91) is then always past daysAgo(90) and daysAgo(89)
    // always inside it.
    const QDateTime m_now = QDateTime::currentDateTimeUtc();

    // Gives the absolute path of a real file under Documents, creating the parent folders and a
    // small file first, so rows can name documents that exist on disk.
    QString document(const QString& relative)
    {
        const QString path = m_docs + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A file that already exists is left untouched, so several rows can name the same
        // document.
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write("text");
        return path;
    }

    QDateTime daysAgo(int days) const { return m_now.addDays(-days); }

    // Keeps only the file names, in result order, so rows compare order without the temporary
    // folder's path.
    static QStringList paths(const QList<RecentDocument>& documents)
    {
        QStringList out;
        for (const RecentDocument& d : documents)
            out << QFileInfo(d.path).fileName();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The temporary HOME must be in place before homePath() and defaultPath() are read.
        m_home = std::make_unique<TemporaryHome>();
        m_docs = QDir::homePath() + u"/Documents"_s;
        // Confirms the list lives in the temporary data home, so no test touches the user's real
        // list.
        QCOMPARE(RecentlyUsedIndex::defaultPath(), m_home->dataHome() + u"/recently-used.xbel"_s);
    }

    void findsDocumentsOfTheWantedTypes_data()
    {
        QTest::addColumn<QList<RecentlyUsedEntry>>("entries");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("found");

        const QStringList text{u"text/plain"_s};
        // Newest first by time: b (1 day ago), then c (2), then a (3).
        QTest::newRow("newest first")
            << QList<RecentlyUsedEntry>{{document(u"a.txt"_s), u"text/plain"_s, daysAgo(3)},
                                        {document(u"b.txt"_s), u"text/plain"_s, daysAgo(1)},
                                        {document(u"c.txt"_s), u"text/plain"_s, daysAgo(2)}}
            << text << QStringList{u"b.txt"_s, u"c.txt"_s, u"a.txt"_s};
        // The fourth value is a later visit: a was added 3 days ago but visited today, so it now
        // ranks ahead of b at 1 day.
        QTest::newRow("a later visit counts")
            << QList<RecentlyUsedEntry>{{document(u"a.txt"_s), u"text/plain"_s, daysAgo(3),
                                         daysAgo(0)},
                                        {document(u"b.txt"_s), u"text/plain"_s, daysAgo(1)}}
            << text << QStringList{u"a.txt"_s, u"b.txt"_s};
        // text/x-csrc is a subclass of text/plain in the shared MIME database, so it matches a
        // request for text/plain; image/png does not.
        QTest::newRow("subtypes match, other types do not")
            << QList<RecentlyUsedEntry>{{document(u"main.c"_s), u"text/x-csrc"_s, daysAgo(1)},
                                        {document(u"photo.png"_s), u"image/png"_s, daysAgo(1)}}
            << text << QStringList{u"main.c"_s};
        // The request names text/x-c, which the MIME database treats as an alias of text/x-csrc.
        QTest::newRow("type aliases are understood")
            << QList<RecentlyUsedEntry>{{document(u"main.c"_s), u"text/x-csrc"_s, daysAgo(1)}}
            << QStringList{u"text/x-c"_s} << QStringList{u"main.c"_s};
        // With no type in the entry, the type comes from the file name: .txt gives text/plain,
        // while .png does not.
        QTest::newRow("type from the name when the list names none")
            << QList<RecentlyUsedEntry>{{document(u"notes.txt"_s), QString(), daysAgo(1)},
                                        {document(u"photo.png"_s), QString(), daysAgo(1)}}
            << text << QStringList{u"notes.txt"_s};
        // Asking for application/octet-stream must not pull in a.txt, even though text/plain
        // derives from it.
        QTest::newRow("any data matches only itself")
            << QList<RecentlyUsedEntry>{{document(u"a.txt"_s), u"text/plain"_s, daysAgo(1)},
                                        {document(u"blob.bin"_s), u"application/octet-stream"_s,
                                         daysAgo(2)}}
            << QStringList{u"application/octet-stream"_s} << QStringList{u"blob.bin"_s};
        // The cutoff is daysAgo(90): 91 days falls outside and 89 days falls inside.
        QTest::newRow("older than 90 days")
            << QList<RecentlyUsedEntry>{{document(u"a.txt"_s), u"text/plain"_s, daysAgo(91)},
                                        {document(u"b.txt"_s), u"text/plain"_s, daysAgo(89)}}
            << text << QStringList{u"b.txt"_s};
        // Dropped are a file never created, a non-file scheme, and a file URI naming another host,
        // even though that a.txt exists locally; only b.txt survives.
        QTest::newRow("gone, remote or not a file")
            << QList<RecentlyUsedEntry>{{m_docs + u"/deleted.txt"_s, u"text/plain"_s, daysAgo(1)},
                                        {u"sftp://host/home/x/remote.txt"_s, u"text/plain"_s,
                                         daysAgo(1)},
                                        {u"file://otherhost"_s + document(u"a.txt"_s),
                                         u"text/plain"_s, daysAgo(1)},
                                        {document(u"b.txt"_s), u"text/plain"_s, daysAgo(1)}}
            << text << QStringList{u"b.txt"_s};
        // A space and non-ASCII letters must survive the trip through the list's URI back to a
        // local path.
        QTest::newRow("names with spaces and non-ASCII letters")
            << QList<RecentlyUsedEntry>{{document(u"Ünïcode folder/my notes.txt"_s),
                                         u"text/plain"_s, daysAgo(1)}}
            << text << QStringList{u"my notes.txt"_s};
    }

    void findsDocumentsOfTheWantedTypes()
    {
        QFETCH(QList<RecentlyUsedEntry>, entries);
        QFETCH(QStringList, types);
        QFETCH(QStringList, found);

        const QString list = RecentlyUsedIndex::defaultPath();
        QVERIFY(writeRecentlyUsed(list, entries));
        QFile file(list);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Parses the raw bytes with the same 90-day cutoff the rows assume.
        const auto documents = RecentlyUsedIndex::read(file.readAll(), types, daysAgo(90));
        QVERIFY(documents);
        QCOMPARE(paths(*documents), found);
        // Each result must be a local path under Documents, not a URI.
        for (const RecentDocument& d : *documents)
            QVERIFY(d.path.startsWith(m_docs));
    }

    void refusesWhatIsNoBookmarkList()
    {
        // HTML and empty input both give nullopt, which is distinct from a valid list that simply
        // has no matching documents.
        QCOMPARE(RecentlyUsedIndex::read("<html>", {u"text/plain"_s}, daysAgo(90)), std::nullopt);
        QCOMPARE(RecentlyUsedIndex::read(QByteArray(), {u"text/plain"_s}, daysAgo(90)),
                 std::nullopt);
    }

    // A running query reports its first results after it started, and again
    // when an app replaces the list.
    void followsTheList()
    {
        const QString list = RecentlyUsedIndex::defaultPath();
        // Starts from no list at all.
        QFile::remove(list);
        RecentlyUsedIndex index;
        auto query = index.query({u"text/plain"_s}, daysAgo(90));
        int reports = 0;
        query->onResults = [&] { ++reports; };
        QVERIFY(query->start());
        // start() does not report synchronously; the first report arrives later through the event
        // loop.
        QCOMPARE(reports, 0);
        QTRY_COMPARE(reports, 1);
        // A missing list is not a failure: start() succeeds and the first report is empty.
        QVERIFY(query->results().isEmpty());

        QVERIFY(writeRecentlyUsed(list, {{document(u"a.txt"_s), u"text/plain"_s, daysAgo(2)}}));
        // Each rewrite of the file by an app brings one more report.
        QTRY_COMPARE(reports, 2);
        QCOMPARE(paths(query->results()), QStringList{u"a.txt"_s});

        QVERIFY(writeRecentlyUsed(list, {{document(u"a.txt"_s), u"text/plain"_s, daysAgo(2)},
                                         {document(u"b.txt"_s), u"text/plain"_s, daysAgo(1)}}));
        QTRY_COMPARE(reports, 3);
        // Newest first again: b at 1 day before a at 2.
        QCOMPARE(paths(query->results()), (QStringList{u"b.txt"_s, u"a.txt"_s}));

        // A damaged list in between does no harm; the next good one counts.
        QFile damaged(list);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Leaves unfinished XML in the file.
        damaged.write("<xbel");
        damaged.close();
        QVERIFY(writeRecentlyUsed(list, {{document(u"c.txt"_s), u"text/plain"_s, daysAgo(1)}}));
        // The check waits on the results rather than a report count, because it is not fixed
        // whether the damaged write reports.
        QTRY_COMPARE(paths(query->results()), QStringList{u"c.txt"_s});
    }

    void unreadableListFailsToStart()
    {
        const QString list = RecentlyUsedIndex::defaultPath();
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a list");
        file.close();
        RecentlyUsedIndex index;
        auto query = index.query({u"text/plain"_s}, daysAgo(90));
        // A list that exists but does not parse makes start() return false and leaves the results
        // empty.
        QVERIFY(!query->start());
        QVERIFY(query->results().isEmpty());

        // It still watches: a good list brings results.
        int reports = 0;
        query->onResults = [&] { ++reports; };
        QVERIFY(writeRecentlyUsed(list, {{document(u"a.txt"_s), u"text/plain"_s, daysAgo(1)}}));
        QTRY_COMPARE(paths(query->results()), QStringList{u"a.txt"_s});
        QVERIFY(reports >= 1);
    }
};

QTEST_GUILESS_MAIN(TestRecentlyUsedIndex)
#include "TestRecentlyUsedIndex.moc"
