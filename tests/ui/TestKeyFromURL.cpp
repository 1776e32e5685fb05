/*
 * Checks how makeKeyFromURL turns a URL and a slot position into a new keypad key. Web addresses
 * become open-URL keys titled by host. Local files and folders become open-file keys with a file:
 * icon, titled by file name with ".app" removed. A desktop entry of an installed app becomes an
 * open-app key. Each test gets a new EditorFixture with its own home directory; homeFile places
 * test files under its files folder, and the edge cases cover missing files, entries that name no
 * app, and a named pipe.
 */
#include "ui/KeyFromURL.h"

#include "EditorFixture.h"

#include <QTest>

#include <sys/stat.h>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

class TestKeyFromURL : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorFixture> m_env;

    // Creates an empty file, or a folder when asked, under <home>/files, making parent folders
    // first; it returns the path without a trailing slash. Failure to open the file is not
    // checked.
    QString homeFile(const QString& relative, bool folder = false)
    {
        const QString path = m_env->home.path() + u"/files/"_s + relative;
        if (folder) {
            QDir().mkpath(path);
        } else {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
        return path;
    }

private Q_SLOTS:
    void init() { m_env = std::make_unique<EditorFixture>(); }
    void cleanup() { m_env.reset(); }

    void webAddresses_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("title");

        // The title is the URL's host: a port is dropped, a mailto link with no host keeps the
        // whole link, a space in the path is encoded as %20, and an international host appears in
        // its encoded form in both the address and the title.
        QTest::newRow("link") << QUrl(u"https://www.example.org/docs?q=1#top"_s)
                              << u"https://www.example.org/docs?q=1#top"_s << u"www.example.org"_s;
        QTest::newRow("port") << QUrl(u"http://localhost:8080/status"_s)
                              << u"http://localhost:8080/status"_s << u"localhost"_s;
        QTest::newRow("mail address: the whole link")
            << QUrl(u"mailto:someone@example.org"_s) << u"mailto:someone@example.org"_s
            << u"mailto:someone@example.org"_s;
        QTest::newRow("spaces are encoded") << QUrl(u"https://example.org/a b"_s)
                                            << u"https://example.org/a%20b"_s << u"example.org"_s;
        QTest::newRow("international host in its encoded form")
            << QUrl(u"https://bücher.example/"_s) << u"https://xn--bcher-kva.example/"_s
            << u"xn--bcher-kva.example"_s;
    }

    void webAddresses()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, address);
        QFETCH(QString, title);
        // The position, 7, is passed through unchanged, and every key gets a new non-null id.
        const KeypadButton key = makeKeyFromURL(url, 7);
        QCOMPARE(key.position, 7);
        QVERIFY(!key.id.isNull());
        QCOMPARE(key.action, KeypadAction(KeypadAction::OpenURL{address}));
        QCOMPARE(key.title, title);
        QCOMPARE(key.iconID, std::nullopt);
        QCOMPARE(key.symbolName, std::nullopt);
        QCOMPARE(key.fillsKey, std::nullopt);
    }

    void filesAndFolders_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("title");

        // The title is the file name with every ".app" removed, wherever it occurs: "Old.apps"
        // becomes "Olds" and "my.app.app.txt" becomes "my.txt". A path that was never created
        // still yields a key.
        QTest::newRow("document") << u"Report.pdf"_s << false << u"Report.pdf"_s;
        QTest::newRow("folder") << u"Projects"_s << true << u"Projects"_s;
        QTest::newRow("every .app is left out") << u"Old.apps"_s << true << u"Olds"_s;
        QTest::newRow(".app twice") << u"my.app.app.txt"_s << false << u"my.txt"_s;
        QTest::newRow("missing file") << QString() << false << u"gone.txt"_s;
    }

    void filesAndFolders()
    {
        QFETCH(QString, relative);
        QFETCH(bool, folder);
        QFETCH(QString, title);
        // The missing-file row uses a path under files that homeFile never creates.
        const QString path = relative.isEmpty() ? m_env->home.path() + u"/files/gone.txt"_s
                                                : homeFile(relative, folder);
        // A folder's address ends with a slash; the key keeps the clean path.
        QUrl url = QUrl::fromLocalFile(path + (folder ? u"/"_s : QString()));
        const KeypadButton key = makeKeyFromURL(url, 3);
        QCOMPARE(key.title, title);
        QCOMPARE(key.action, KeypadAction(KeypadAction::OpenFile{path, std::nullopt}));
        QCOMPARE(key.iconID, u"file:"_s + path);
        QCOMPARE(key.position, 3);
    }

    // A desktop entry of an installed app stands for the app.
    void installedAppEntry()
    {
        // Both the app name and the title drop ".app" the same way: "Notes.app Pro" becomes "Notes
        // Pro".
        const QString entry = m_env->installApp(u"org.example.Notes"_s, u"Notes.app Pro"_s);
        const KeypadButton key = makeKeyFromURL(QUrl::fromLocalFile(entry), 2);
        QCOMPARE(key.action,
                 KeypadAction(KeypadAction::OpenApp{u"org.example.Notes"_s, u"Notes Pro"_s}));
        QCOMPARE(key.iconID, u"app:org.example.Notes"_s);
        QCOMPARE(key.title, u"Notes Pro"_s);
    }

    // Entries that stand for no installed app are files like any other.
    void entriesThatAreNoApp_data()
    {
        // A Link-type entry and plain text, both in the applications folder, and an Application
        // entry outside it must all fall back to an open-file key.
        QTest::addColumn<QString>("contents");
        QTest::addColumn<bool>("installed");
        QTest::newRow("a link entry")
            << u"[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n"_s << true;
        QTest::newRow("not an entry") << u"hello\n"_s << true;
        QTest::newRow("app not installed under its id")
            << u"[Desktop Entry]\nType=Application\nName=Tool\nExec=true\n"_s << false;
    }

    void entriesThatAreNoApp()
    {
        QFETCH(QString, contents);
        QFETCH(bool, installed);
        // Rows marked as installed write into the applications folder under the data home; the
        // last row writes into the files folder.
        const QString path = installed ? m_env->home.dataHome() + u"/applications/tool.desktop"_s
                                       : homeFile(u"tool.desktop"_s);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents.toUtf8());
        file.close();
        const KeypadButton key = makeKeyFromURL(QUrl::fromLocalFile(path), 1);
        QCOMPARE(key.action, KeypadAction(KeypadAction::OpenFile{path, std::nullopt}));
        QCOMPARE(key.title, u"tool.desktop"_s);
    }

    // A pipe named like an entry is not read (reading it would wait for a writer).
    void pipeNamedLikeAnEntry()
    {
        const QString path = m_env->home.dataHome() + u"/applications/pipe.desktop"_s;
        QDir().mkpath(QFileInfo(path).absolutePath());
        // mkfifo returns 0 on success; if makeKeyFromURL opened the pipe for reading, the test
        // would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const KeypadButton key = makeKeyFromURL(QUrl::fromLocalFile(path), 1);
        QCOMPARE(key.action, KeypadAction(KeypadAction::OpenFile{path, std::nullopt}));
    }
};

QTEST_MAIN(TestKeyFromURL)
#include "TestKeyFromURL.moc"
