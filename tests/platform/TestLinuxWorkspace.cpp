// Finds, lists and launches desktop entries in application folders made for
// the test, with the user's default apps set in a configuration of its own.
// GIO reads the folders once per process: everything is in place before the
// first lookup.

#include "platform/linux/LinuxWorkspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

using Status = Workspace::LaunchOutcome::Status;

} // namespace

// Builds its fixture under m_root: home, sys1 and sys2 as data folders, config for the default
// apps, desk for entries outside any application folder, and "with space" for the launch script
// and its log.
class TestLinuxWorkspace : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    LinuxWorkspace m_workspace;

    // Every fixture file and every expected path goes through here, so the comparisons in the
    // tests are between absolute paths under the temporary root.
    QString path(const QString& relative) const { return m_root.filePath(relative); }

    // Creates the parent folders first, because QFile does not. A failing check here returns only
    // from this helper; the test is marked failed but its body goes on.
    void write(const QString& relative, const QByteArray& contents)
    {
        const QString file = path(relative);
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // f is flushed and closed when it goes out of scope, so the contents are on disk once
        // write returns.
        f.write(contents);
    }

    // A minimal application entry named "App" that runs true; extra lines land in the same group,
    // e.g. Hidden=true or TryExec. The name "App" is what appForFile expects back.
    void addEntry(const QString& relative, const QByteArray& extra = {})
    {
        write(relative, "[Desktop Entry]\nType=Application\nName=App\nExec=true\n" + extra);
    }

    // An entry that records its launches with the arguments it was given.
    void addLauncher(const QString& relative, const QByteArray& tag, const QByteArray& extra)
    {
        // The script's folder has a space in it, so the path is quoted in Exec; unquoted, it would
        // split into two words. %U expands to the addresses or files opened and to nothing for a
        // bare launch, so the log reads "launched launcher" or "launched launcher <url>".
        const QByteArray script = QFile::encodeName(path(u"with space/launch.sh"_s));
        write(relative, "[Desktop Entry]\nType=Application\nName=" + tag + "\nExec=\"" + script +
                            "\" " + tag + " %U\n" + extra);
    }

    // A solid 64x64 picture, so the centre pixel of any scaled copy tells which entry's icon was
    // used.
    void addIcon(const QString& name, const QColor& color)
    {
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(color);
        QVERIFY(picture.save(path(name)));
    }

    // No log file means no launch has happened yet, which gives an empty list. The trailing
    // newline of each line is dropped by skipping empty parts.
    QStringList launches() const
    {
        QFile log(path(u"with space/launches"_s));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Runs open with a stack-owned context and a callback that stores the outcome, then waits up
    // to 10 s while processing events. The callback must arrive later through the event loop: a
    // synchronous answer aborts the whole run. A timeout returns failed with "(no outcome)", so
    // the caller's comparison fails instead of hanging. The context outlives the wait, so an
    // outcome tied to it is not dropped.
    Workspace::LaunchOutcome
    waitFor(const std::function<void(QObject*, Workspace::LaunchCallback)>& open)
    {
        std::optional<Workspace::LaunchOutcome> outcome;
        QObject context;
        open(&context, [&](const Workspace::LaunchOutcome& o) { outcome = o; });
        if (outcome)
            qFatal("an outcome arrived inside the call");
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000))
            return {Status::failed, u"(no outcome)"_s};
        return *outcome;
    }

private Q_SLOTS:
    // Data and config folders all point into the root, with /usr/share last only for the MIME
    // database and icon theme. That way the test's own mimeapps.list alone decides the default
    // apps, and sys1 entries shadow sys2 ones.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // /usr/share for the MIME database and the icon theme.
        qputenv("XDG_DATA_HOME", QFile::encodeName(path(u"home"_s)));
        qputenv("XDG_DATA_DIRS",
                QFile::encodeName(path(u"sys1"_s) + u":"_s + path(u"sys2"_s) + u":/usr/share"_s));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(u"config"_s)));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(path(u"config"_s)));
        // No session bus to announce launches on.
        qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(u"unix:path="_s + path(u"no-bus"_s)));

        // Appends "launched <arguments>" to a file named launches next to the script; dirname of
        // $0 finds that folder whatever the working directory is.
        write(u"with space/launch.sh"_s,
              "#!/bin/sh\nprintf 'launched %s\\n' \"$*\" >> \"$(dirname \"$0\")/launches\"\n");
        QVERIFY(QFile::setPermissions(path(u"with space/launch.sh"_s),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        addIcon(u"launcher.png"_s, Qt::magenta);
        addIcon(u"browser.png"_s, Qt::cyan);

        // Both exists in home and in sys1, to test which folder wins.
        addEntry(u"home/applications/org.example.Both.desktop"_s);
        addEntry(u"sys1/applications/org.example.Both.desktop"_s);
        addEntry(u"sys1/applications/org.example.System.desktop"_s);
        // Entries in subfolders get ids with dashes for slashes, e.g.
        // vendor/org.example.Nested.desktop becomes vendor-org.example.Nested.
        addEntry(u"sys1/applications/vendor/org.example.Nested.desktop"_s);
        addEntry(u"sys2/applications/my-vendor/sub/org.example.Deep.desktop"_s);
        addEntry(u"sys2/applications/com.adobe.PremierePro.24.desktop"_s);
        // Hidden=true and a TryExec that names no program both make an entry count as not
        // installed.
        addEntry(u"sys1/applications/org.example.Hidden.desktop"_s, "Hidden=true\n");
        addEntry(u"sys1/applications/org.example.NotThere.desktop"_s, "TryExec=/no/such/program\n");
        // Lists text/plain twice, beside a folder type and a scheme handler; documentTypes expects
        // only text/plain and application/x-doc, each once and in listed order.
        addEntry(u"sys1/applications/org.example.Writer.desktop"_s,
                 "MimeType=text/plain;inode/directory;x-scheme-handler/writer;application/x-doc;"
                 "text/plain;\n");
        // A file in an application folder without the .desktop suffix must be neither listed nor
        // resolved.
        write(u"sys2/applications/notes.txt"_s, "not an entry");
        // Entries outside every application folder: one shares the id of an installed app, the
        // other matches none.
        addEntry(u"desk/org.example.System.desktop"_s);
        addEntry(u"desk/org.example.Unknown.desktop"_s);
        // A pipe with a .desktop name, which must yield no entry.
        QCOMPARE(mkfifo(QFile::encodeName(path(u"desk/pipe.desktop"_s)).constData(), 0600), 0);
        addLauncher(u"sys1/applications/org.example.Launcher.desktop"_s, "launcher",
                    "Icon=" + QFile::encodeName(path(u"launcher.png"_s)) +
                        "\nMimeType=text/plain;x-scheme-handler/vostrel-test;\n");
        addLauncher(u"sys1/applications/org.example.Browser.desktop"_s, "browser",
                    "Icon=" + QFile::encodeName(path(u"browser.png"_s)) +
                        "\nMimeType=x-scheme-handler/https;\n");
        addLauncher(u"sys2/applications/org.example.Files.desktop"_s, "files",
                    "MimeType=inode/directory;\n");
        addLauncher(u"sys2/applications/org.example.Mail.desktop"_s, "mail",
                    "MimeType=x-scheme-handler/mailto;\n");
        addLauncher(u"sys2/applications/org.example.Player.desktop"_s, "player",
                    "MimeType=audio/mpeg;\n");
        // These defaults are what the Apple ids resolve through: Safari to the https handler,
        // finder to inode/directory, mail to mailto, Notes to text/plain and Music to audio/mpeg.
        write(u"config/mimeapps.list"_s,
              "[Default Applications]\n"
              "x-scheme-handler/https=org.example.Browser.desktop\n"
              "inode/directory=org.example.Files.desktop\n"
              "x-scheme-handler/mailto=org.example.Mail.desktop\n"
              "text/plain=org.example.Launcher.desktop\n"
              "audio/mpeg=org.example.Player.desktop\n"
              "x-scheme-handler/vostrel-test=org.example.Launcher.desktop\n");
    }

    void foldersFollowTheEnvironment()
    {
        QCOMPARE(LinuxWorkspace::applicationFolders(),
                 QStringList({path(u"home/applications"_s), path(u"sys1/applications"_s),
                              path(u"sys2/applications"_s), u"/usr/share/applications"_s}));
        const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
        const QByteArray home = qgetenv("XDG_DATA_HOME");
        // Relative and empty entries are no folders.
        qputenv("XDG_DATA_DIRS", "relative/share::" + QFile::encodeName(path(u"sys1"_s)) + "/");
        QCOMPARE(LinuxWorkspace::applicationFolders(),
                 QStringList({path(u"home/applications"_s), path(u"sys1/applications"_s)}));
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
        const QStringList defaults = LinuxWorkspace::applicationFolders();
        // The environment is restored before comparing, since a failing QCOMPARE returns at once
        // and would leave later tests with the wrong folders.
        qputenv("XDG_DATA_DIRS", dirs);
        qputenv("XDG_DATA_HOME", home);
        QCOMPARE(defaults,
                 QStringList({QDir::homePath() + u"/.local/share/applications"_s,
                              u"/usr/local/share/applications"_s, u"/usr/share/applications"_s}));
    }

    // Accepted characters are letters, digits, dot, dash, underscore and plus. A leading dot or
    // dash, any slash, space, NUL or non-ASCII letter is refused, as is anything longer than 255
    // characters.
    void validIdentifiers_data()
    {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<bool>("valid");
        QTest::newRow("reverse domain") << u"org.gnome.TextEditor"_s << true;
        QTest::newRow("dash, underscore, plus") << u"firefox-esr_2+x"_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("slash") << u"vendor/org.example.Nested"_s << false;
        QTest::newRow("parent folder") << u"../org.example.Outside"_s << false;
        QTest::newRow("leading dot") << u".desktop"_s << false;
        QTest::newRow("leading dash, an option") << u"-help"_s << false;
        QTest::newRow("space") << u"org.example App"_s << false;
        // The _s literal keeps its length, so the NUL stays inside the string instead of ending
        // it.
        QTest::newRow("NUL") << u"org.example\0x"_s << false;
        QTest::newRow("non-ASCII") << u"org.\u00E9xample"_s << false;
        QTest::newRow("255 characters") << QString(255, u'a') << true;
        QTest::newRow("256 characters") << QString(256, u'a') << false;
    }

    void validIdentifiers()
    {
        QFETCH(QString, bundleID);
        QFETCH(bool, valid);
        QCOMPARE(LinuxWorkspace::isValidBundleID(bundleID), valid);
    }

    // An empty found column means no entry is expected. Lookups are exact in letter case, and
    // home/applications wins over sys1.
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
        QTest::newRow("subfolder") << u"vendor-org.example.Nested"_s
                                   << u"sys1/applications/vendor/org.example.Nested.desktop"_s;
        QTest::newRow("letter case counts") << u"org.example.system"_s << QString();
        QTest::newRow("not installed") << u"org.example.Missing"_s << QString();
        QTest::newRow("hidden") << u"org.example.Hidden"_s << QString();
        QTest::newRow("program missing") << u"org.example.NotThere"_s << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("entry two folders down")
            << u"my-vendor-sub-org.example.Deep"_s
            << u"sys2/applications/my-vendor/sub/org.example.Deep.desktop"_s;
        QTest::newRow("subfolder that is not there") << u"other-org.example.Nested"_s << QString();
        QTest::newRow("path into a subfolder") << u"vendor/org.example.Nested"_s << QString();
        // With dashes read back as slashes this would point out of the folder; it must find
        // nothing.
        QTest::newRow("parent folder as a dash") << u"..-sys1-org.example.Outside"_s << QString();
        QTest::newRow("path out of the folder") << u"../org.example.Outside"_s << QString();
        // applicationPath gives no entry for this id, although openApplication and applicationIcon
        // stand in the default browser for it.
        QTest::newRow("no default app by path") << u"com.apple.Safari"_s << QString();
    }

    void findsApplications()
    {
        QFETCH(QString, bundleID);
        QFETCH(QString, found);
        const std::optional<QString> expected =
            found.isEmpty() ? std::nullopt : std::optional<QString>(path(found));
        QCOMPARE(m_workspace.applicationPath(bundleID), expected);
    }

    // Turns each listed id's file back into an id. Strip its folder, drop ".desktop" (8
    // characters) and turn slashes into dashes, e.g. vendor/org.example.Nested.desktop gives
    // vendor-org.example.Nested. Entries from /usr/share/applications are checked the same way.
    void everyListedIdResolves()
    {
        const QStringList ids = m_workspace.applicationBundleIDs();
        QVERIFY(!ids.isEmpty());
        for (const QString& id : ids) {
            const std::optional<QString> found = m_workspace.applicationPath(id);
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

    // The id comes from the file name. Nothing is expected when that id resolves to another file,
    // as with sys1's Both shadowed by home's, or to nothing at all, or when the file is no regular
    // entry.
    void appForFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("bundleID");

        QTest::newRow("entry in a folder")
            << u"sys1/applications/org.example.System.desktop"_s << u"org.example.System"_s;
        QTest::newRow("entry in a subfolder")
            << u"sys1/applications/vendor/org.example.Nested.desktop"_s
            << u"vendor-org.example.Nested"_s;
        QTest::newRow("entry hidden by the home folder's")
            << u"sys1/applications/org.example.Both.desktop"_s << QString();
        QTest::newRow("hidden entry")
            << u"sys1/applications/org.example.Hidden.desktop"_s << QString();
        QTest::newRow("launcher elsewhere for an installed app")
            << u"desk/org.example.System.desktop"_s << u"org.example.System"_s;
        QTest::newRow("launcher elsewhere for no app")
            << u"desk/org.example.Unknown.desktop"_s << QString();
        QTest::newRow("not an entry") << u"sys2/applications/notes.txt"_s << QString();
        QTest::newRow("pipe named like an entry") << u"desk/pipe.desktop"_s << QString();
        QTest::newRow("nothing there") << u"desk/gone.desktop"_s << QString();
    }

    void appForFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, bundleID);
        const std::optional<Workspace::ApplicationEntry> expected =
            bundleID.isEmpty() ? std::nullopt
                               : std::optional(Workspace::ApplicationEntry{bundleID, u"App"_s});
        QCOMPARE(m_workspace.applicationForFile(path(file)), expected);
    }

    // Both is installed in two folders yet must appear once.
    void listsEveryEntryOnce()
    {
        const QStringList ids = m_workspace.applicationBundleIDs();
        for (const QString& id :
             {u"org.example.Both"_s, u"org.example.System"_s, u"vendor-org.example.Nested"_s,
              u"com.adobe.PremierePro.24"_s, u"org.example.Launcher"_s})
            QCOMPARE(ids.count(id), 1);
        QVERIFY(!ids.contains(u"org.example.Hidden"_s));
        QVERIFY(!ids.contains(u"notes"_s));
    }

    void documentTypes()
    {
        QCOMPARE(m_workspace.documentTypes(u"org.example.Writer"_s),
                 (QStringList{u"text/plain"_s, u"application/x-doc"_s}));
        QVERIFY(m_workspace.documentTypes(u"org.example.Missing"_s).isEmpty());
        // An id that is not valid reads nothing and gives an empty list.
        QVERIFY(m_workspace.documentTypes(u"../org.example.Outside"_s).isEmpty());
    }

    void icons()
    {
        // The 64-pixel Icon= file scaled to 32; a magenta centre shows Launcher's own icon was
        // used.
        const QImage icon = m_workspace.applicationIcon(u"org.example.Launcher"_s, QSize(32, 32));
        QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(QColor(icon.pixel(16, 16)), QColor(Qt::magenta));
        // The default browser stands in for the built-in profile's browser.
        const QImage browser = m_workspace.applicationIcon(u"com.apple.Safari"_s, QSize(32, 32));
        QCOMPARE(QColor(browser.pixel(16, 16)), QColor(Qt::cyan));
        // Both has no Icon line, so there is no picture.
        QVERIFY(m_workspace.applicationIcon(u"org.example.Both"_s, QSize(32, 32)).isNull());
        QVERIFY(m_workspace.applicationIcon(u"org.example.Missing"_s, QSize(32, 32)).isNull());
        // A generic document for a path that does not exist, a folder icon for a folder.
        QVERIFY(!m_workspace.fileIcon(u"/no/such/file.txt"_s, QSize(64, 64)).isNull());
        QVERIFY(!m_workspace.fileIcon(m_root.path(), QSize(64, 64)).isNull());
    }

    void opensApplications_data()
    {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<QString>("launched");

        QTest::newRow("exact id") << u"org.example.Launcher"_s << u"launched launcher"_s;
        QTest::newRow("browser") << u"com.apple.Safari"_s << u"launched browser"_s;
        QTest::newRow("file manager") << u"com.apple.finder"_s << u"launched files"_s;
        QTest::newRow("mail") << u"com.apple.mail"_s << u"launched mail"_s;
        QTest::newRow("notes are the text editor")
            << u"com.apple.Notes"_s << u"launched launcher"_s;
        QTest::newRow("music player") << u"com.apple.Music"_s << u"launched player"_s;
        QTest::newRow("not installed") << u"org.example.Missing"_s << QString();
        QTest::newRow("other Apple app") << u"com.apple.Xcode"_s << QString();
        QTest::newRow("invalid id") << u"../org.example.Launcher"_s << QString();
    }

    void opensApplications()
    {
        QFETCH(QString, bundleID);
        QFETCH(QString, launched);
        const qsizetype before = launches().size();
        const auto outcome = waitFor([&](QObject* context, Workspace::LaunchCallback done) {
            m_workspace.openApplication(bundleID, context, done);
        });
        if (launched.isEmpty()) {
            QCOMPARE(outcome.status, Status::notFound);
            return;
        }
        QCOMPARE(outcome.status, Status::done);
        // The script runs as a separate process and may write its line after the outcome has
        // arrived, hence the retrying comparison.
        QTRY_COMPARE(launches().size(), before + 1);
        QCOMPARE(launches().last(), launched);
    }

    void opensAddressesAndFiles()
    {
        write(u"docs/my notes.txt"_s, "hello\n");
        const QString notes = path(u"docs/my notes.txt"_s);
        qsizetype count = launches().size();

        auto outcome = waitFor([](QObject* context, Workspace::LaunchCallback done) {
            // The workspace is a temporary that is gone before the outcome arrives, so delivery
            // must not depend on it outliving the call.
            LinuxWorkspace().openURL(QUrl(u"vostrel-test://do?x=1"_s), context, done);
        });
        QCOMPARE(outcome.status, Status::done);
        ++count;
        QTRY_COMPARE(launches().size(), count);
        QCOMPARE(launches().last(), u"launched launcher vostrel-test://do?x=1"_s);

        outcome = waitFor([](QObject* context, Workspace::LaunchCallback done) {
            LinuxWorkspace().openURL(QUrl(u"https://example.com/a%20b"_s), context, done);
        });
        QCOMPARE(outcome.status, Status::done);
        ++count;
        QTRY_COMPARE(launches().size(), count);
        // The percent-encoded space reaches the handler still encoded.
        QCOMPARE(launches().last(), u"launched browser https://example.com/a%20b"_s);

        outcome = waitFor([&](QObject* context, Workspace::LaunchCallback done) {
            m_workspace.openFile(notes, context, done);
        });
        QCOMPARE(outcome.status, Status::done);
        ++count;
        QTRY_COMPARE(launches().size(), count);
        QCOMPARE(launches().last(), u"launched launcher "_s + notes);

        outcome = waitFor([&](QObject* context, Workspace::LaunchCallback done) {
            m_workspace.openFile(path(u"docs"_s), context, done);
        });
        QCOMPARE(outcome.status, Status::done);
        ++count;
        QTRY_COMPARE(launches().size(), count);
        QCOMPARE(launches().last(), u"launched files "_s + path(u"docs"_s));

        // Nothing to open, or nothing to open it with: no launch.
        outcome = waitFor([&](QObject* context, Workspace::LaunchCallback done) {
            m_workspace.openFile(path(u"docs/missing.txt"_s), context, done);
        });
        // A file that does not exist is a failure, while an address no app handles is notFound.
        QCOMPARE(outcome.status, Status::failed);
        outcome = waitFor([](QObject* context, Workspace::LaunchCallback done) {
            LinuxWorkspace().openURL(QUrl(u"nothing-handles-this://secret"_s), context, done);
        });
        QCOMPARE(outcome.status, Status::notFound);
        // The outcome's text must not repeat the address it could not open.
        QVERIFY(!outcome.description.contains(u"secret"_s));
        QCOMPARE(launches().size(), count);
    }

    // The context is destroyed before any event is processed; the queued notFound outcome must
    // then never reach the callback.
    void droppedContextHearsNothing()
    {
        bool called = false;
        {
            QObject context;
            m_workspace.openApplication(u"org.example.Missing"_s, &context,
                                        [&](const Workspace::LaunchOutcome&) { called = true; });
        }
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }
};

QTEST_MAIN(TestLinuxWorkspace)
#include "TestLinuxWorkspace.moc"
