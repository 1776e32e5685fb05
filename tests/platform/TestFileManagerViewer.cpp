/*
 * Checks that FileManagerViewer asks a file manager on a private session bus to show a file, and
 * that it answers false when no file manager is present or its connection is not connected.
 * FakeFileManager records each request it receives, so the test can check the exact URL that was
 * sent.
 */
#include "platform/linux/FileManagerViewer.h"
#include "support/FakeFileManager.h"
#include "support/PrivateBus.h"

#include <QTest>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

// Showing files through a file manager on a private session bus.
class TestFileManagerViewer : public QObject
{
    Q_OBJECT

    PrivateBus m_bus{QStringLiteral("session")};

    // Calls showFile and waits for its callback. An answer given during the call itself stops the
    // test, because the answer must arrive later, from the event loop. Returns nullopt if no
    // answer comes before qWaitFor's default timeout.
    static std::optional<bool> show(FileViewer& viewer, const QString& path)
    {
        std::optional<bool> shown;
        viewer.showFile(path, [&](bool ok) { shown = ok; });
        if (shown)
            qFatal("answered inside the call");
        if (!QTest::qWaitFor([&] { return shown.has_value(); }))
            return std::nullopt;
        return shown;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_bus.start(), qPrintable(m_bus.error())); }

    void asksTheFileManager()
    {
        FakeFileManager manager(m_bus);
        QVERIFY(manager.isConnected());
        FileManagerViewer viewer(m_bus.connect(u"viewer-1"_s));
        QCOMPARE(show(viewer, u"/home/alice/My Notes/a b#1.txt"_s), std::optional(true));
        // The path is sent as a file URL, with the spaces and the hash percent-encoded.
        QCOMPARE(manager.requests,
                 QStringList{u"ShowItems file:///home/alice/My%20Notes/a%20b%231.txt"_s});
    }

    void noFileManagerIsNoAnswer()
    {
        FileManagerViewer viewer(m_bus.connect(u"viewer-2"_s));
        QCOMPARE(show(viewer, u"/home/alice/a.txt"_s), std::optional(false));

        // A connection under a name that was never opened is not connected, yet it must still
        // answer through the callback.
        FileManagerViewer disconnected(QDBusConnection(u"nothing"_s));
        QCOMPARE(show(disconnected, u"/home/alice/a.txt"_s), std::optional(false));
    }
};

QTEST_GUILESS_MAIN(TestFileManagerViewer)
#include "TestFileManagerViewer.moc"
