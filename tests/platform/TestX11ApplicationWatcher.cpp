// Follows the running apps and the app in front on a real X server (Xvfb),
// where the test plays the window manager, with desktop entries in
// application folders of the test's own.

#include "platform/linux/X11ApplicationWatcher.h"
#include "support/FakeWindowManager.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

// Registers both types so QTest data columns can hold them.
Q_DECLARE_METATYPE(vostrel::X11ApplicationWatcher::WindowIdentity)
Q_DECLARE_METATYPE(vostrel::DesktopApplication)

namespace {

using Identity = X11ApplicationWatcher::WindowIdentity;

// Builds an entry from the id, passed twice, followed by shown, the startup class and the program
// paths; each row gives only what its rule needs.
DesktopApplication app(const QString& id, const QString& wmClass = {},
                       const QStringList& programs = {}, bool shown = true)
{
    return DesktopApplication{id, id, shown, wmClass, programs};
}

} // namespace

class TestX11ApplicationWatcher : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Resolved through links, so the program started here is the file itself and not a link to it.
    QString m_sleepPath;

    // Writes a desktop file into the test's own data home. A failing QVERIFY here returns only
    // from this helper, so the caller goes on.
    void addEntry(const QString& id, const QByteArray& extra)
    {
        QFile file(m_root.filePath(u"data/applications/"_s + id + u".desktop"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\n" + extra);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // GIO reads the folders once, at its first use.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(u"data"_s)));
        // Points the system folders at a path that is never created, so the only entries that
        // exist are those written below.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root.filePath(u"none"_s)));
        QVERIFY(QDir().mkpath(m_root.filePath(u"data/applications"_s)));
        m_sleepPath = QFileInfo(QStandardPaths::findExecutable(u"sleep"_s)).canonicalFilePath();
        QVERIFY(!m_sleepPath.isEmpty());

        // The live test matches Editor by startup class, Gtk by its GTK id and Sleeper by its
        // running program.
        addEntry(u"org.example.Editor"_s, "Exec=true\nStartupWMClass=ExampleEditor\n");
        addEntry(u"org.example.Gtk"_s, "Exec=true\n");
        addEntry(u"org.example.Sleeper"_s, "Exec=sleep 1000\n");
        addEntry(u"Terminal"_s, "Exec=true\n");
    }

    // Which entry a window belongs to, by the first rule that decides.
    void matchesWindowsToEntries_data()
    {
        QTest::addColumn<Identity>("window");
        QTest::addColumn<QList<DesktopApplication>>("apps");
        QTest::addColumn<QString>("expected");

        const QList<DesktopApplication> apps = {
            app(u"org.gnome.TextEditor"_s),
            app(u"org.example.Editor"_s, u"ExampleEditor"_s, {u"/usr/bin/example-editor"_s}),
            app(u"firefox-esr"_s, u"firefox-esr"_s, {u"/usr/lib/firefox-esr/firefox-esr"_s}),
            app(u"Terminal"_s),
            app(u"org.example.Tool"_s, {}, {u"/opt/tool/bin/tool"_s}),
            app(u"org.example.Py1"_s, {}, {u"/usr/bin/python3.11"_s}),
            app(u"org.example.Twin1"_s, {}, {u"/usr/bin/twin"_s}),
            app(u"org.example.Twin2"_s, {}, {u"/usr/bin/twin"_s}),
        };
        const auto row = [&](const char* name, Identity window, const QString& expected) {
            QTest::newRow(name) << window << apps << expected;
        };
        // An identity lists, in order, the GTK id, the instance, the class and the program path.
        row("gtk id", {u"org.gnome.TextEditor"_s, u"x"_s, u"y"_s, {}}, u"org.gnome.TextEditor"_s);
        // An id no entry has is no answer by itself; the class still decides.
        row("unknown gtk id", {u"org.unknown.App"_s, u"editor"_s, u"ExampleEditor"_s, {}},
            u"org.example.Editor"_s);
        row("startup class", {{}, u"editor"_s, u"ExampleEditor"_s, {}}, u"org.example.Editor"_s);
        // Startup class matching is case-sensitive, so a class that differs only in case finds no
        // entry.
        row("startup class is exact", {{}, u"editor"_s, u"exampleeditor"_s, {}}, QString());
        // The instance firefox-esr equals the startup class even though the class Firefox-esr does
        // not.
        row("instance as startup class", {{}, u"firefox-esr"_s, u"Firefox-esr"_s, {}},
            u"firefox-esr"_s);
        // A class is compared with entry ids ignoring case, so TERMINAL finds Terminal.
        row("class as entry id", {{}, u"terminal"_s, u"TERMINAL"_s, {}}, u"Terminal"_s);
        row("program", {{}, u"tool"_s, u"Tool"_s, u"/opt/tool/bin/tool"_s}, u"org.example.Tool"_s);
        // python3.11 is the program of Py1's entry, but as an interpreter it ties no window to
        // that entry.
        row("interpreter decides nothing", {{}, {}, {}, u"/usr/bin/python3.11"_s}, QString());
        // Twin1 and Twin2 share one program, so the program alone is ambiguous and gives no
        // answer.
        row("two entries, one program", {{}, {}, {}, u"/usr/bin/twin"_s}, QString());
        row("nothing known", {{}, {}, {}, {}}, QString());
    }

    void matchesWindowsToEntries()
    {
        QFETCH(Identity, window);
        QFETCH(QList<DesktopApplication>, apps);
        QFETCH(QString, expected);
        // value_or turns a missing match into an empty string, so rows with no match can expect
        // QString().
        QCOMPARE(X11ApplicationWatcher::matchApplication(window, apps).value_or(QString()),
                 expected);
    }

    void withoutAServerNothingRuns()
    {
        WorkspaceEvents events;
        // No X server listens at this socket, so the watcher never starts watching and reports
        // nothing.
        X11ApplicationWatcher watcher(events, "/nonexistent/socket:0");
        QVERIFY(!watcher.isWatching());
        QCOMPARE(watcher.frontmostApplication(), std::nullopt);
        QVERIFY(watcher.runningApplications().isEmpty());
    }

    void followsTheWindowManager()
    {
        // Held by pointer so the server can be shut down mid-test with reset().
        auto display = std::make_unique<XvfbServer>();
        QVERIFY2(display->start(), qPrintable(display->error()));
        FakeWindowManager wm(display->display().toLocal8Bit());
        QVERIFY(wm.isConnected());

        QProcess sleeper;
        sleeper.start(m_sleepPath, {u"1000"_s});
        QVERIFY(sleeper.waitForStarted());
        const quint32 sleeperPid = quint32(sleeper.processId());

        const quint32 editor = wm.createWindow({"editor", "ExampleEditor", {}, {}});
        const quint32 gtk = wm.createWindow({"gtk", "Gtk", "org.example.Gtk", {}});
        // This window has no usable class or GTK id; only the pid of the running sleep process can
        // link it to Sleeper.
        const quint32 sleepy = wm.createWindow({"nothing", "Nothing", {}, sleeperPid});
        // Carries this test's own pid, a process no entry describes.
        const quint32 own =
            wm.createWindow({"own", "Own", {}, quint32(QCoreApplication::applicationPid())});
        // Already there when watching starts: known, not announced.
        wm.setClientList({editor});
        wm.setActiveWindow(editor);

        WorkspaceEvents events;
        QSignalSpy activated(&events, &WorkspaceEvents::applicationActivated);
        QSignalSpy launched(&events, &WorkspaceEvents::applicationLaunched);
        QSignalSpy terminated(&events, &WorkspaceEvents::applicationTerminated);
        X11ApplicationWatcher watcher(events, display->display().toLocal8Bit());
        QVERIFY(watcher.isWatching());
        QCOMPARE(watcher.runningApplications(), QStringList{u"org.example.Editor"_s});
        QCOMPARE(watcher.frontmostApplication()->bundleID, u"org.example.Editor"_s);

        wm.setClientList({editor, gtk, sleepy, own});
        // Only Gtk and Sleeper are announced: Editor was already known, and the window carrying
        // this test's pid matches no entry.
        QTRY_COMPARE(launched.size(), 2);
        QCOMPARE(launched.at(0).at(0).toString(), u"org.example.Gtk"_s);
        QCOMPARE(launched.at(1).at(0).toString(), u"org.example.Sleeper"_s);
        QCOMPARE(
            watcher.runningApplications(),
            (QStringList{u"org.example.Editor"_s, u"org.example.Gtk"_s, u"org.example.Sleeper"_s}));
        // Changing the client list alone emits no activation.
        QCOMPARE(activated.size(), 0);

        wm.setActiveWindow(gtk);
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(watcher.frontmostApplication()->bundleID, u"org.example.Gtk"_s);

        wm.setActiveWindow(sleepy);
        QTRY_COMPARE(activated.size(), 2);
        // The frontmost application also carries the pid taken from the window.
        QCOMPARE(watcher.frontmostApplication(),
                 (FrontmostApplication{u"org.example.Sleeper"_s, sleeperPid}));

        // A window of no installed app is in front with no bundle identifier.
        wm.setActiveWindow(own);
        QTRY_COMPARE(activated.size(), 3);
        QCOMPARE(watcher.frontmostApplication(),
                 (FrontmostApplication{std::nullopt, QCoreApplication::applicationPid()}));

        // Removing Editor's last window ends that application.
        wm.setClientList({gtk, sleepy, own});
        QTRY_COMPARE(terminated.size(), 1);
        QCOMPARE(terminated.at(0).at(0).toString(), u"org.example.Editor"_s);

        // Active window 0 means nothing is in front; this still counts as an activation, and
        // frontmost becomes nullopt.
        wm.setActiveWindow(0);
        QTRY_COMPARE(activated.size(), 4);
        QCOMPARE(watcher.frontmostApplication(), std::nullopt);

        // The X server goes away: nothing runs any more.
        wm.setActiveWindow(gtk);
        QTRY_COMPARE(activated.size(), 5);
        display.reset();
        QTRY_VERIFY(!watcher.isWatching());
        // Losing the server adds one activation, with nothing in front, and ends the two apps
        // still running (Gtk and Sleeper), giving 1 + 2 = 3 terminations.
        QCOMPARE(activated.size(), 6);
        QCOMPARE(terminated.size(), 3);
        QVERIFY(watcher.runningApplications().isEmpty());
        QCOMPARE(watcher.frontmostApplication(), std::nullopt);

        // Stops the helper process started for the sleepy window.
        sleeper.kill();
        sleeper.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestX11ApplicationWatcher)
#include "TestX11ApplicationWatcher.moc"
