// The installed-app list devices receive: real desktop entries in application
// folders of the test's own, read through GIO; the cache and the worker
// thread with a recording workspace.

#include "platform/linux/LinuxWorkspace.h"
#include "server/InstalledApps.h"
#include "support/FakeWorkspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

QStringList names(const QList<AppInfo>& apps)
{
    QStringList out;
    for (const AppInfo& app : apps)
        out.append(app.bundleID + u'=' + app.name);
    return out;
}

} // namespace

class TestInstalledApps : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    void addEntry(const QString& relative, const QByteArray& body)
    {
        const QString path = m_root.filePath(relative);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(body);
    }

    void addApp(const QString& folder, const QString& id, const QByteArray& name,
                const QByteArray& extra = {})
    {
        addEntry(folder + u"/applications/"_s + id + u".desktop"_s,
                 "[Desktop Entry]\nType=Application\nExec=true\nName=" + name + "\n" + extra);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // GIO reads the folders once, at its first use.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(u"home"_s)));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root.filePath(u"system"_s)));

        // The user's own entry wins over the system's.
        addApp(u"home"_s, u"org.example.Both"_s, "Both (mine)");
        addApp(u"system"_s, u"org.example.Both"_s, "Both (system)");
        // Natural order, case set aside; equal names in the order of their ids.
        addApp(u"system"_s, u"org.example.Ten"_s, "App 10");
        addApp(u"system"_s, u"org.example.Nine"_s, "App 9");
        addApp(u"system"_s, u"org.example.beta2"_s, "beta");
        addApp(u"system"_s, u"org.example.Beta1"_s, "Beta");
        addApp(u"system"_s, u"org.example.Zed"_s, "zed");
        addApp(u"system"_s, u"org.example.Alpha"_s, "alpha");
        // An entry in a subfolder has the folder in its id.
        addEntry(u"system/applications/vendor/org.example.Nested.desktop"_s,
                 "[Desktop Entry]\nType=Application\nExec=true\nName=Nested\n");
        // Entries app lists leave out.
        addApp(u"system"_s, u"org.example.Helper"_s, "Helper", "NoDisplay=true\n");
        addApp(u"system"_s, u"org.example.Gone"_s, "Gone", "Hidden=true\n");
        addApp(u"system"_s, u"org.example.Missing"_s, "Missing",
               "TryExec=/nonexistent/vostrel-test-program\n");
        addEntry(u"system/applications/org.example.Broken.desktop"_s, "not an entry\n");
        addEntry(u"system/applications/notes.txt"_s, "[Desktop Entry]\nName=Notes\n");
    }

    void listsLaunchableAppsInNaturalOrder()
    {
        const LinuxWorkspace workspace;
        QCOMPARE(names(scanInstalledApps(workspace)),
                 (QStringList{u"org.example.Alpha=alpha"_s, u"org.example.Nine=App 9"_s,
                              u"org.example.Ten=App 10"_s, u"org.example.Beta1=Beta"_s,
                              u"org.example.beta2=beta"_s, u"org.example.Both=Both (mine)"_s,
                              u"vendor-org.example.Nested=Nested"_s, u"org.example.Zed=zed"_s}));
    }

    // The first answer is kept for the rest of the run; each request made
    // before it exists scans on its own.
    void scansOnceOnAWorkerAndCaches()
    {
        forgetInstalledApps();
        FakeWorkspace workspace;
        workspace.launchable = {{u"b"_s, u"B"_s}, {u"a"_s, u"A"_s}};
        QObject context;
        QList<QList<AppInfo>> answers;
        const auto record = [&answers](const QList<AppInfo>& apps) { answers.append(apps); };

        installedApps(workspace, &context, record);
        installedApps(workspace, &context, record);
        QVERIFY(answers.isEmpty()); // never on the caller's turn while scanning
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(names(answers.at(0)), (QStringList{u"a=A"_s, u"b=B"_s}));

        workspace.launchable = {{u"c"_s, u"C"_s}};
        installedApps(workspace, &context, record);
        QCOMPARE(answers.size(), 3); // served from memory at once
        QCOMPARE(names(answers.at(2)), (QStringList{u"a=A"_s, u"b=B"_s}));

        forgetInstalledApps();
        installedApps(workspace, &context, record);
        QTRY_COMPARE(answers.size(), 4);
        QCOMPARE(names(answers.at(3)), QStringList{u"c=C"_s});
    }

    void answersNobodyWhoLeft()
    {
        forgetInstalledApps();
        FakeWorkspace workspace;
        workspace.launchable = {{u"a"_s, u"A"_s}};
        bool called = false;
        auto context = std::make_unique<QObject>();
        installedApps(workspace, context.get(),
                      [&called](const QList<AppInfo>&) { called = true; });
        context.reset();
        QObject witness;
        bool later = false;
        installedApps(workspace, &witness, [&later](const QList<AppInfo>&) { later = true; });
        QTRY_VERIFY(later);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(TestInstalledApps)
#include "TestInstalledApps.moc"
