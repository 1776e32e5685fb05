// The data folder, atomic private writes and the settings file, on real files.

#include "platform/DataLocation.h"
#include "platform/linux/SettingsPreferences.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

// A device and inode pair names a file apart from its path, so a new file renamed onto the path
// has a different identity.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Returns the all-zero identity when stat fails.
FileIdentity identity(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_dev, info.st_ino};
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // Returns an empty array when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Files larger than `bytes` cannot be written while it lives (root
// included); writes past it fail instead of raising a signal.
class FileSizeLimit
{
public:
    // Only the soft limit is lowered. Ignoring SIGXFSZ makes writes past the limit fail with an
    // error instead of ending the process. isActive is false when getting or setting the limit
    // fails.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Puts back the saved limit and the previous SIGXFSZ handler when the object goes out of
    // scope.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    bool isActive() const { return m_ok; }

private:
    rlimit m_saved = {};
    void (*m_previousHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

// init gives each test a fresh temporary home and cleanup removes it, so no files carry over
// between tests.
class TestDataLocation : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> home;

private Q_SLOTS:
    void init() { home = std::make_unique<TemporaryHome>(); }
    void cleanup() { home.reset(); }

    void dataFolderIsPrivate()
    {
        const QString folder = DataLocation::directory();
        QCOMPARE(folder, home->vostrelData());
        // In Qt's permission flags 0x0077 covers every group and other bit, so the result is zero
        // only when the folder is the owner's alone.
        QCOMPARE(int(QFileInfo(folder).permissions() & 0x0077), 0);
        QCOMPARE(int(QFileInfo(DataLocation::subdirectory(u"Images"_s)).permissions() & 0x0077), 0);
    }

    // Folders and files made earlier, by another program or an older
    // version, become the owner's alone.
    void tightensWhatExists()
    {
        // The folder is made by hand here, and both folders get mode 0755 before DataLocation
        // touches them.
        const QString folder = DataLocation::path();
        QVERIFY(QDir().mkpath(folder + u"/Images"_s));
        for (const QString& path : QStringList{folder, folder + u"/Images"_s})
            QVERIFY(QFile::setPermissions(
                path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        const QString file = folder + u"/f.json"_s;
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        // Mode 0644 leaves the file readable by group and others.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther));

        // directory narrows an existing folder to 0700, subdirectory does the same for Images, and
        // an atomic write leaves the file at 0600.
        QCOMPARE(DataLocation::directory(), folder);
        QCOMPARE(fileMode(folder), 0700);
        DataLocation::subdirectory(u"Images"_s);
        QCOMPARE(fileMode(folder + u"/Images"_s), 0700);
        QVERIFY(DataLocation::writeFileAtomically(file, "new"));
        QCOMPARE(fileMode(file), 0600);
    }

    // A write goes to a new file that then takes the old one's place: the
    // file's identity changes, and a reader that opened the old file reads
    // all of the old content.
    void writesReplaceAtomically()
    {
        const QString file = DataLocation::directory() + u"/f.json"_s;
        // The reader opens the old file and takes only its first 10 bytes, so most of it is still
        // unread when the file is replaced.
        const QByteArray first(100'000, 'a');
        QVERIFY(DataLocation::writeFileAtomically(file, first));
        const FileIdentity before = identity(file);
        QFile reader(file);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QCOMPARE(reader.read(10), first.left(10));

        QVERIFY(DataLocation::writeFileAtomically(file, "two"));
        QVERIFY(identity(file) != before);
        QCOMPARE(readAll(file), QByteArray("two"));
        // The open handle still reads the remaining 99,990 bytes of the old file, not the new
        // content.
        QCOMPARE(reader.readAll(), first.mid(10));
        QCOMPARE(fileMode(file), 0600);
        // Nothing is left beside it.
        QCOMPARE(QDir(DataLocation::directory()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"f.json"_s});
    }

    // A write that fails leaves the old file whole and nothing beside it.
    void failedWritesLeaveTheOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("no such folder") << u"folder"_s;
        QTest::newRow("file too large to write") << u"size"_s;
    }

    void failedWritesLeaveTheOldFile()
    {
        QFETCH(QString, how);
        const QString folder = DataLocation::directory();
        const QString file = folder + u"/f.json"_s;
        QVERIFY(DataLocation::writeFileAtomically(file, "old content"));
        QString error;
        if (how == u"folder") {
            // The parent folder "no" does not exist, so the write fails. The error argument
            // collects the reason.
            QVERIFY(!DataLocation::writeFileAtomically(folder + u"/no/f.json"_s, "x",
                                                       DataLocation::privateFile, &error));
        } else {
            // The write stops after 4 KiB: the machine cannot take more.
            const FileSizeLimit limit(4096);
            if (!limit.isActive())
                QSKIP("the file size limit cannot be set here");
            // 64 KiB of data against a 4096-byte limit makes the write fail partway through.
            QVERIFY(!DataLocation::writeFileAtomically(file, QByteArray(64 * 1024, 'n'),
                                                       DataLocation::privateFile, &error));
        }
        // Each way of failing must fill in the error text.
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(file), QByteArray("old content"));
        // A failed write must also remove its temporary file.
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
        // A stored string, even "yes", does not read as a boolean and gives nullopt.
        QCOMPARE(preferences.boolValue(u"text"_s), std::nullopt);
        QCOMPARE(preferences.boolValue(u"absent"_s), std::nullopt);
        preferences.remove(u"flag"_s);
        QCOMPARE(preferences.value(u"flag"_s), std::nullopt);
        // The settings file lives under the temporary home at config/Vostrel/Vostrel.conf.
        QVERIFY(QFile::exists(home->path() + u"/config/Vostrel/Vostrel.conf"_s));
    }
};

QTEST_GUILESS_MAIN(TestDataLocation)
#include "TestDataLocation.moc"
