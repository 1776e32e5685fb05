/*
 * Checks the Linux desktop layer against a fresh temporary home for each test: parsing desktop
 * entries, finding application entries by bundle ID, reading their MIME types and icons, the
 * private data folder with its atomic writes, and preferences that keep booleans. init gives every
 * test function and data row a new TemporaryHome, and cleanup drops it, so entries written with
 * writeEntry never carry over. Each test writes its files first and only then builds a
 * DesktopWorkspace to ask about them.
 */
#include "platform/DataLocation.h"
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/DesktopWorkspace.h"
#include "platform/linux/SettingsPreferences.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

class TestDesktopWorkspace : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> home;

    // The folder under the temporary data home where writeEntry puts entries and where
    // applicationPath is expected to find them.
    QString applications() const { return home->dataHome() + u"/applications"_s; }

    void writeEntry(const QString& fileName, const QByteArray& contents)
    {
        // mkpath also succeeds when the folder already exists, so one test can write several
        // entries.
        QDir().mkpath(applications());
        QFile f(applications() + u'/' + fileName);
        // On failure QVERIFY returns only from this helper; the test is marked failed, but the
        // calling test function carries on.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }

private Q_SLOTS:
    void init() { home = std::make_unique<TemporaryHome>(); }
    void cleanup() { home.reset(); }

    void desktopEntries()
    {
        // The comment line, the \s escape, the localized Name[de] key and the Name in the [Desktop
        // Action new] group all have to be handled. The test expects Name to be the plain value
        // with \s turned into a space, and MimeType to keep a\;b as one item and drop the empty
        // items between the trailing semicolons.
        const auto entry = DesktopEntry::parse("# comment\n[Desktop Entry]\nName=Text\\sEditor\n"
                                               "Name[de]=Texteditor\nMimeType=text/plain;a\\;b;;\n"
                                               "[Desktop Action new]\nName=Other\n");
        QVERIFY(entry);
        QCOMPARE(entry->value(u"Name"_s), u"Text Editor"_s);
        QCOMPARE(entry->list(u"MimeType"_s), (QStringList{u"text/plain"_s, u"a;b"_s}));
        // Text without a [Desktop Entry] group yields no entry at all.
        QVERIFY(!DesktopEntry::parse("[Other]\nName=x\n"));
    }

    void findsAppsOnlyInsideTheApplicationFolders_data()
    {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<bool>("found");
        QTest::newRow("installed") << u"org.example.Editor"_s << true;
        QTest::newRow("not installed") << u"org.example.Missing"_s << false;
        // Lookup is case sensitive: the file on disk is org.example.Editor.desktop.
        QTest::newRow("case differs") << u"org.example.editor"_s << false;
        // None of these names is a plain file name in the applications folder, so none may find a
        // path, even where a matching file exists: secret.desktop one folder up, or
        // .hidden.desktop beside the installed entry.
        QTest::newRow("parent folder") << u"../secret"_s << false;
        QTest::newRow("sub path") << u"sub/app"_s << false;
        QTest::newRow("absolute") << u"/tmp/app"_s << false;
        QTest::newRow("hidden") << u".hidden"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void findsAppsOnlyInsideTheApplicationFolders()
    {
        QFETCH(QString, bundleID);
        QFETCH(bool, found);
        writeEntry(u"org.example.Editor.desktop"_s, "[Desktop Entry]\nName=Editor\n");
        writeEntry(u".hidden.desktop"_s, "[Desktop Entry]\nName=Hidden\n");
        // A desktop file outside the application folders that "../secret" would reach.
        QFile outside(home->dataHome() + u"/secret.desktop"_s);
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("[Desktop Entry]\nName=Secret\nMimeType=text/secret;\n");
        outside.close();

        DesktopWorkspace workspace;
        const auto path = workspace.applicationPath(bundleID);
        QCOMPARE(path.has_value(), found);
        if (found)
            QCOMPARE(*path, applications() + u'/' + bundleID + u".desktop"_s);
        // Document types are empty for every row, including the installed entry, which has no
        // MimeType key; for ../secret this also shows that the outside file's MIME type is never
        // read.
        QCOMPARE(workspace.documentTypes(bundleID).isEmpty(), true);
    }

    void documentTypes()
    {
        // The list mixes plain MIME types with inode/directory, a scheme handler and a repeated
        // text/plain; only text/plain and application/x-doc are expected, in first-seen order,
        // with the repeat dropped.
        writeEntry(u"org.example.Writer.desktop"_s,
                   "[Desktop Entry]\nName=Writer\nMimeType=text/plain;inode/directory;"
                   "x-scheme-handler/writer;application/x-doc;text/plain;\n");
        DesktopWorkspace workspace;
        QCOMPARE(workspace.documentTypes(u"org.example.Writer"_s),
                 (QStringList{u"text/plain"_s, u"application/x-doc"_s}));
    }

    void icons()
    {
        // One colour at twice the requested size, so a correct result shows both the scaling to 32
        // by 32 and the colour at its centre.
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(Qt::magenta);
        const QString iconPath = home->path() + u"/icon.png"_s;
        QVERIFY(picture.save(iconPath));
        writeEntry(u"org.example.Paint.desktop"_s,
                   "[Desktop Entry]\nName=Paint\nIcon=" + QFile::encodeName(iconPath) + "\n");
        writeEntry(u"org.example.NoIcon.desktop"_s, "[Desktop Entry]\nName=Plain\n");

        DesktopWorkspace workspace;
        const QImage icon = workspace.applicationIcon(u"org.example.Paint"_s, QSize(32, 32));
        QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(QColor(icon.pixel(16, 16)), QColor(Qt::magenta));
        // An entry without an Icon key and an unknown bundle ID both give a null image rather than
        // a fallback icon.
        QVERIFY(workspace.applicationIcon(u"org.example.NoIcon"_s, QSize(32, 32)).isNull());
        QVERIFY(workspace.applicationIcon(u"org.example.Missing"_s, QSize(32, 32)).isNull());
        // The icon theme draws a generic document for a path that does not exist.
        QVERIFY(!workspace.fileIcon(u"/no/such/file.txt"_s, QSize(64, 64)).isNull());
        QVERIFY(!workspace.fileIcon(home->path(), QSize(64, 64)).isNull());
    }

    void dataFolderIsPrivate()
    {
        const QString folder = DataLocation::directory();
        QCOMPARE(folder, home->vostrelData());
        // 0x0077 masks the group and other bits of Qt's permission flags, so none of them may be
        // set on the folder.
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, 0);
        const QString file = folder + u"/f.json"_s;
        QVERIFY(DataLocation::writeFileAtomically(file, "one"));
        QVERIFY(DataLocation::writeFileAtomically(file, "two"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("two"));
        QCOMPARE(int(QFile::permissions(file) & 0x0077), 0);
        // Writing into a folder that does not exist fails instead of creating that folder.
        QVERIFY(!DataLocation::writeFileAtomically(folder + u"/missing/f.json"_s, "x"));
        // Only f.json is left, hidden files included, so no temporary file from either atomic
        // write stays behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"f.json"_s});
    }

    void settingsKeepBooleans()
    {
        {
            SettingsPreferences preferences;
            preferences.setValue(u"flag"_s, false);
            preferences.setValue(u"text"_s, u"yes"_s);
        }
        SettingsPreferences preferences;
        QCOMPARE(preferences.boolValue(u"flag"_s), false);
        // A string is not a boolean, even when it reads yes; only the value stored as a boolean
        // comes back.
        QCOMPARE(preferences.boolValue(u"text"_s), std::nullopt);
        QCOMPARE(preferences.boolValue(u"absent"_s), std::nullopt);
        QVERIFY(QFile::exists(home->path() + u"/config/Vostrel/Vostrel.conf"_s));
    }
};

QTEST_MAIN(TestDesktopWorkspace)
#include "TestDesktopWorkspace.moc"
