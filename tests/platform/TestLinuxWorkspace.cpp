// Finds desktop entries in application folders made for the test.

#include "platform/linux/LinuxWorkspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vostrel;
using namespace Qt::StringLiterals;

class TestLinuxWorkspace : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QByteArray m_savedHome;
    QByteArray m_savedDirs;

    QString path(const QString& relative) const { return m_root.filePath(relative); }

    void addEntry(const QString& relative)
    {
        const QString file = path(relative);
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=App\nExec=true\n");
    }

    // home, then two system folders; a relative entry and an empty one are
    // not folders.
    void setTestFolders()
    {
        qputenv("XDG_DATA_HOME", path(u"home"_s).toLocal8Bit());
        qputenv(
            "XDG_DATA_DIRS",
            (path(u"sys1"_s) + u"::relative/share:"_s + path(u"sys2"_s) + u"/"_s).toLocal8Bit());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_savedHome = qgetenv("XDG_DATA_HOME");
        m_savedDirs = qgetenv("XDG_DATA_DIRS");
        setTestFolders();
        addEntry(u"home/applications/org.example.Both.desktop"_s);
        addEntry(u"sys1/applications/org.example.Both.desktop"_s);
        addEntry(u"sys1/applications/org.example.System.desktop"_s);
        addEntry(u"sys1/applications/vendor/org.example.Nested.desktop"_s);
        addEntry(u"sys2/applications/com.adobe.PremierePro.24.desktop"_s);
        addEntry(u"sys2/applications/notes.txt"_s);
        addEntry(u"relative/share/applications/org.example.Relative.desktop"_s);
        addEntry(u"sys1/org.example.Outside.desktop"_s);
        QVERIFY(QDir().mkpath(path(u"sys2/applications/org.example.Folder.desktop"_s)));
    }

    void cleanupTestCase()
    {
        qputenv("XDG_DATA_HOME", m_savedHome);
        qputenv("XDG_DATA_DIRS", m_savedDirs);
    }

    void foldersFollowTheEnvironment()
    {
        QCOMPARE(LinuxWorkspace::applicationFolders(),
                 QStringList({path(u"home/applications"_s), path(u"sys1/applications"_s),
                              path(u"sys2/applications"_s)}));
    }

    void foldersHaveDefaults()
    {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
        const QStringList folders = LinuxWorkspace::applicationFolders();
        setTestFolders();
        QCOMPARE(folders,
                 QStringList({QDir::homePath() + u"/.local/share/applications"_s,
                              u"/usr/local/share/applications"_s, u"/usr/share/applications"_s}));
    }

    void findsApplications_data()
    {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<QString>("found");

        QTest::newRow("home wins")
            << u"org.example.Both"_s << u"home/applications/org.example.Both.desktop"_s;
        QTest::newRow("system folder")
            << u"org.example.System"_s << u"sys1/applications/org.example.System.desktop"_s;
        QTest::newRow("last folder") << u"com.adobe.PremierePro.24"_s
                                     << u"sys2/applications/com.adobe.PremierePro.24.desktop"_s;
        QTest::newRow("letter case counts") << u"org.example.system"_s << QString();
        QTest::newRow("not installed") << u"org.example.Missing"_s << QString();
        QTest::newRow("relative folder ignored") << u"org.example.Relative"_s << QString();
        QTest::newRow("a folder is no entry") << u"org.example.Folder"_s << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("path into a subfolder") << u"vendor/org.example.Nested"_s << QString();
        QTest::newRow("path out of the folder") << u"../org.example.Outside"_s << QString();
        QTest::newRow("hidden name") << u".desktop"_s << QString();
    }

    void findsApplications()
    {
        QFETCH(QString, bundleID);
        QFETCH(QString, found);
        const std::optional<QString> expected =
            found.isEmpty() ? std::nullopt : std::optional<QString>(path(found));
        QCOMPARE(LinuxWorkspace().applicationPath(bundleID), expected);
    }

    void listsEveryEntry()
    {
        QStringList ids = LinuxWorkspace().applicationBundleIDs();
        // Folder by folder; the order within a folder is the file system's.
        QCOMPARE(ids.indexOf(u"org.example.Both"_s), 0);
        for (const QString& inFirstSystemFolder :
             {u"org.example.System"_s, u"vendor-org.example.Nested"_s})
            QVERIFY(ids.indexOf(inFirstSystemFolder) < ids.indexOf(u"com.adobe.PremierePro.24"_s));
        ids.sort();
        QCOMPARE(ids, QStringList({u"com.adobe.PremierePro.24"_s, u"org.example.Both"_s,
                                   u"org.example.Both"_s, u"org.example.System"_s,
                                   u"vendor-org.example.Nested"_s}));
    }
};

QTEST_GUILESS_MAIN(TestLinuxWorkspace)
#include "TestLinuxWorkspace.moc"
