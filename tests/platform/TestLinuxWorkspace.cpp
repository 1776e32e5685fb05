// Finds desktop entries in application folders made for the test.

#include "platform/linux/DesktopEntry.h"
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

    void addEntry(
        const QString& relative,
        const QByteArray& contents = "[Desktop Entry]\nType=Application\nName=App\nExec=true\n")
    {
        const QString file = path(relative);
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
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
        addEntry(u"sys2/applications/my-vendor/sub/org.example.Deep.desktop"_s);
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
        QTest::newRow("entry in a subfolder")
            << u"vendor-org.example.Nested"_s
            << u"sys1/applications/vendor/org.example.Nested.desktop"_s;
        QTest::newRow("entry two folders down")
            << u"my-vendor-sub-org.example.Deep"_s
            << u"sys2/applications/my-vendor/sub/org.example.Deep.desktop"_s;
        QTest::newRow("subfolder that is not there") << u"other-org.example.Nested"_s << QString();
        QTest::newRow("path into a subfolder") << u"vendor/org.example.Nested"_s << QString();
        QTest::newRow("parent folder as a dash") << u"..-sys1-org.example.Outside"_s << QString();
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
        QCOMPARE(ids,
                 QStringList({u"com.adobe.PremierePro.24"_s, u"my-vendor-sub-org.example.Deep"_s,
                              u"org.example.Both"_s, u"org.example.Both"_s, u"org.example.System"_s,
                              u"vendor-org.example.Nested"_s}));
    }

    // Every id the listing gives finds an entry again, and the entry it finds
    // is one the listing came from.
    void everyListedIdResolves()
    {
        const LinuxWorkspace workspace;
        const QStringList ids = workspace.applicationBundleIDs();
        QVERIFY(!ids.isEmpty());
        for (const QString& id : ids) {
            const std::optional<QString> found = workspace.applicationPath(id);
            QVERIFY2(found, qPrintable(id));
            QVERIFY2(found->endsWith(u".desktop"_s) && QFileInfo(*found).isFile(),
                     qPrintable(*found));
            QString relative = *found;
            for (const QString& folder : LinuxWorkspace::applicationFolders()) {
                if (found->startsWith(folder + u'/'))
                    relative = found->mid(folder.size() + 1);
            }
            QCOMPARE(relative.chopped(8).replace(u'/', u'-'), id);
        }
    }

    void desktopEntries()
    {
        const auto entry = DesktopEntry::parse("# comment\n[Desktop Entry]\nName=Text\\sEditor\n"
                                               "Name[de]=Texteditor\nMimeType=text/plain;a\\;b;;\n"
                                               "[Desktop Action new]\nName=Other\n");
        QVERIFY(entry);
        QCOMPARE(entry->value(u"Name"_s), u"Text Editor"_s);
        QCOMPARE(entry->list(u"MimeType"_s), (QStringList{u"text/plain"_s, u"a;b"_s}));
        QVERIFY(!DesktopEntry::parse("[Other]\nName=x\n"));
    }

    void documentTypes()
    {
        addEntry(u"sys1/applications/org.example.Writer.desktop"_s,
                 "[Desktop Entry]\nName=Writer\nMimeType=text/plain;inode/directory;"
                 "x-scheme-handler/writer;application/x-doc;text/plain;\n");
        QCOMPARE(LinuxWorkspace().documentTypes(u"org.example.Writer"_s),
                 (QStringList{u"text/plain"_s, u"application/x-doc"_s}));
        QVERIFY(LinuxWorkspace().documentTypes(u"org.example.Missing"_s).isEmpty());
        QVERIFY(LinuxWorkspace().documentTypes(u"../org.example.Outside"_s).isEmpty());
    }

    void icons()
    {
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(Qt::magenta);
        const QString iconPath = path(u"icon.png"_s);
        QVERIFY(picture.save(iconPath));
        addEntry(u"home/applications/org.example.Paint.desktop"_s,
                 "[Desktop Entry]\nName=Paint\nIcon=" + QFile::encodeName(iconPath) + "\n");

        // The icon theme lives in the system's data folders.
        qputenv("XDG_DATA_DIRS", m_savedDirs.isEmpty() ? QByteArray("/usr/share") : m_savedDirs);
        const LinuxWorkspace workspace;
        const QImage icon = workspace.applicationIcon(u"org.example.Paint"_s, QSize(32, 32));
        QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(QColor(icon.pixel(16, 16)), QColor(Qt::magenta));
        QVERIFY(workspace.applicationIcon(u"org.example.Both"_s, QSize(32, 32)).isNull());
        QVERIFY(workspace.applicationIcon(u"org.example.Missing"_s, QSize(32, 32)).isNull());
        // A generic document for a path that does not exist, a folder icon for a folder.
        QVERIFY(!workspace.fileIcon(u"/no/such/file.txt"_s, QSize(64, 64)).isNull());
        QVERIFY(!workspace.fileIcon(m_root.path(), QSize(64, 64)).isNull());
        setTestFolders();
    }
};

QTEST_MAIN(TestLinuxWorkspace)
#include "TestLinuxWorkspace.moc"
