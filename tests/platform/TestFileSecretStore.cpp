/*
 * Checks FileSecretStore against a folder under a temporary directory: saving, loading, replacing
 * and removing items, the file modes it sets, how it reports items it cannot read, its size bound,
 * and the account names it refuses. init empties the temporary directory before each test and each
 * data row, so the Secrets folder does not exist until a store creates it. A store is built from
 * the folder path, and each item is named by an account that becomes a file name inside that
 * folder.
 */
#include "platform/linux/FileSecretStore.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

// Returns the permission bits of path, including setuid, setgid and sticky, or -1 when stat fails,
// so a missing path never matches an expected mode.
int mode(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

using Status = SecretStore::Loaded::Status;

} // namespace

class TestFileSecretStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString folder() const { return m_dir.path() + u"/data/Vostrel/Secrets"_s; }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The QTemporaryDir lasts for the whole test case; its contents are removed and the folder
        // is made again, so each test starts empty.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void savesLoadsReplacesAndRemoves()
    {
        FileSecretStore store(folder());
        QCOMPARE(store.load(u"keypad.secret"_s).status, Status::missing);

        // Random bytes with a NUL and a newline placed in them, so the value has to survive as
        // binary data rather than text.
        QByteArray first(32, Qt::Uninitialized);
        // The 32 bytes are filled as eight 32-bit words.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(first.data()), 8);
        first[3] = '\0';
        first[4] = '\n';
        QVERIFY(store.save(first, u"keypad.secret"_s).ok);
        // The store creates the folder for its owner only, and the item as owner read-write only.
        QCOMPARE(mode(folder()), 0700);
        QCOMPARE(mode(store.filePath(u"keypad.secret"_s)), 0600);
        SecretStore::Loaded loaded = store.load(u"keypad.secret"_s);
        QCOMPARE(loaded.status, Status::found);
        QCOMPARE(loaded.value, first);

        // Saving again replaces the value.
        const QByteArray second(32, '\x5a');
        QVERIFY(store.save(second, u"keypad.secret"_s).ok);
        QCOMPARE(store.load(u"keypad.secret"_s).value, second);
        QCOMPARE(mode(store.filePath(u"keypad.secret"_s)), 0600);
        // Replacing an item leaves no second file behind, hidden files included.
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"keypad.secret"_s});

        // Accounts are separate items.
        QVERIFY(store.save("other", u"another.account"_s).ok);
        QCOMPARE(store.load(u"keypad.secret"_s).value, second);

        store.remove(u"keypad.secret"_s);
        QCOMPARE(store.load(u"keypad.secret"_s).status, Status::missing);
        // Removing an item that is already gone is allowed and leaves the other account untouched.
        store.remove(u"keypad.secret"_s);
        QCOMPARE(store.load(u"another.account"_s).value, QByteArray("other"));
    }

    void tightensALoosenedFolder()
    {
        QVERIFY(QDir().mkpath(folder()));
        // The folder exists beforehand with group and other access; a save narrows it back to
        // 0700.
        QVERIFY(::chmod(QFile::encodeName(folder()).constData(), 0755) == 0);
        FileSecretStore store(folder());
        QVERIFY(store.save("x", u"keypad.secret"_s).ok);
        QCOMPARE(mode(folder()), 0700);
    }

    // An item that is there but cannot be read is not a missing item.
    void unreadableItemIsUnavailable()
    {
        FileSecretStore store(folder());
        // A folder stands where the item file would be, so the item exists but cannot be read.
        QVERIFY(QDir().mkpath(store.filePath(u"keypad.secret"_s)));
        const SecretStore::Loaded loaded = store.load(u"keypad.secret"_s);
        QCOMPARE(loaded.status, Status::unavailable);
        QVERIFY(!loaded.error.isEmpty());
        const SecretStore::Saved saved = store.save("x", u"keypad.secret"_s);
        QVERIFY(!saved.ok);
        QVERIFY(!saved.error.isEmpty());
    }

    void folderInTheWayFailsTheSave()
    {
        QVERIFY(QDir().mkpath(m_dir.path() + u"/data/Vostrel"_s));
        // A plain file holds the Secrets folder's path, so the store cannot create its folder.
        QFile blocker(folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FileSecretStore store(folder());
        QVERIFY(!store.save("x", u"keypad.secret"_s).ok);
        QCOMPARE(store.load(u"keypad.secret"_s).status, Status::unavailable);
    }

    void oversizedItemIsRefused()
    {
        FileSecretStore store(folder());
        // A value one byte over the bound is still saved, but loading refuses it as unavailable
        // rather than returning it cut short; exactly maxValueSize bytes load.
        QVERIFY(store.save(QByteArray(FileSecretStore::maxValueSize + 1, 'x'), u"big"_s).ok);
        QCOMPARE(store.load(u"big"_s).status, Status::unavailable);
        QVERIFY(store.save(QByteArray(FileSecretStore::maxValueSize, 'x'), u"big"_s).ok);
        QCOMPARE(store.load(u"big"_s).status, Status::found);
    }

    // Account names never reach outside the folder.
    void refusesAccountsThatAreNotPlainNames_data()
    {
        QTest::addColumn<QString>("account");
        QTest::newRow("empty") << QString();
        QTest::newRow("parent") << u".."_s;
        QTest::newRow("climbs out") << u"../escape"_s;
        QTest::newRow("sub-path") << u"a/b"_s;
        QTest::newRow("hidden") << u".hidden"_s;
        QTest::newRow("absolute") << u"/tmp/x"_s;
        QTest::newRow("not ASCII") << u"s\u00e9cret"_s;
    }

    void refusesAccountsThatAreNotPlainNames()
    {
        QFETCH(QString, account);
        FileSecretStore store(folder());
        QVERIFY(!store.save("x", account).ok);
        QCOMPARE(store.load(account).status, Status::unavailable);
        store.remove(account);
        // For each refused name nothing at all may appear under the temporary directory, not even
        // the Secrets folder.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestFileSecretStore)
#include "TestFileSecretStore.moc"
