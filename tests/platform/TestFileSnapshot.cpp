// Whole-file snapshots on real files, pipes and devices.

#include "platform/FileSnapshot.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

// Checks that every byte was written; the QFile closes when it leaves scope, before any snapshot
// is taken.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The bytes cycle through the 23 letters a to w, so a block that is missing or out of place shows
// as a mismatch; for example, i = 25 gives 'a' + 2, which is 'c'.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 23);
    return bytes;
}

} // namespace

class TestFileSnapshot : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void readsWholeFiles_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray("x");
        // An odd length, so the contents end partway through any power-of-two block.
        QTest::newRow("three MiB") << pattern(3 * 1024 * 1024 + 17);
    }

    void readsWholeFiles()
    {
        QFETCH(QByteArray, contents);
        const QString path = m_dir.filePath(u"file"_s);
        writeFile(path, contents);
        const FileSnapshot snapshot = FileSnapshot::take(path);
        QCOMPARE(snapshot.status(), FileSnapshot::Status::read);
        QVERIFY(snapshot.bytes() == contents);
    }

    // Another program cuts the file short or rewrites it after the snapshot
    // was taken: the snapshot keeps what the file held, and reading it all
    // is safe (pages of a mapped file that was cut short would be gone).
    void keepsItsContentWhenTheFileChanges_data()
    {
        // In each argument, %1 is replaced by the file's path before the command runs.
        QTest::addColumn<QStringList>("command"); // %1: the file
        QTest::newRow("truncated") << QStringList{u"truncate"_s, u"-s"_s, u"0"_s, u"%1"_s};
        QTest::newRow("rewritten in place")
            << QStringList{u"/bin/sh"_s, u"-c"_s, u"printf changed > \"$0\""_s, u"%1"_s};
    }

    void keepsItsContentWhenTheFileChanges()
    {
        QFETCH(QStringList, command);
        const QString path = m_dir.filePath(u"changing"_s);
        const QByteArray contents = pattern(1024 * 1024);
        writeFile(path, contents);
        const FileSnapshot snapshot = FileSnapshot::take(path);
        QVERIFY(snapshot.isRead());
        for (QString& argument : command)
            argument = argument.arg(path);
        // The first item is the program and the rest are its arguments; exit code 0 means the
        // change was made.
        QCOMPARE(QProcess::execute(command.takeFirst(), command), 0);
        // Confirms the file really did get shorter before checking that the snapshot did not.
        QVERIFY(QFileInfo(path).size() < contents.size());
        QVERIFY(snapshot.bytes() == contents);
    }

    void bounds_data()
    {
        QTest::addColumn<QString>("path"); // empty: a sparse file of `size` bytes
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("maxSize");
        QTest::addColumn<int>("status");
        // Statuses are passed through the data table as int.
        const int read = int(FileSnapshot::Status::read);
        const int tooLarge = int(FileSnapshot::Status::tooLarge);
        QTest::newRow("at the bound") << QString() << qint64(1000) << qint64(1000) << read;
        QTest::newRow("one byte over") << QString() << qint64(1001) << qint64(1000) << tooLarge;
        QTest::newRow("8 GiB sparse file")
            << QString() << (qint64(8) << 30) << qint64(1000) << tooLarge;
        // /dev/zero never ends, so only the bound can stop the read; the size column is unused for
        // this row.
        QTest::newRow("endless device") << u"/dev/zero"_s << qint64(0) << qint64(65536) << tooLarge;
    }

    void bounds()
    {
        QFETCH(QString, path);
        QFETCH(qint64, size);
        QFETCH(qint64, maxSize);
        QFETCH(int, status);
        if (path.isEmpty()) {
            path = m_dir.filePath(u"sparse"_s);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Resizing an empty file extends it with a hole, which gives this row its sparse file.
            QVERIFY(f.resize(size));
        }
        const FileSnapshot snapshot = FileSnapshot::take(path, maxSize);
        QCOMPARE(int(snapshot.status()), status);
        // A refused snapshot holds no bytes, not even the part read before the bound was reached.
        if (snapshot.isRead())
            QCOMPARE(snapshot.bytes().size(), size);
        else
            QVERIFY(snapshot.bytes().isEmpty());
    }

    // What a pipe carries is read up to its end.
    void readsPipes()
    {
        const QString fifo = m_dir.filePath(u"fifo"_s);
        // The writer's open blocks until take opens the pipe for reading.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QProcess writer;
        writer.start(u"/bin/sh"_s, {u"-c"_s, u"printf 'through a pipe' > \"$0\""_s, fifo});
        QVERIFY(writer.waitForStarted());
        const FileSnapshot snapshot = FileSnapshot::take(fifo, 1000);
        // The writer is only waited for after take returns, because take has to open the pipe
        // before the writer can finish.
        QVERIFY(writer.waitForFinished());
        QVERIFY(snapshot.isRead());
        QVERIFY(snapshot.bytes() == QByteArrayView("through a pipe"));
    }

    void unreadable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << u"missing"_s << u"No such file or directory"_s;
        QTest::newRow("a folder") << u"folder"_s << u"Is a directory"_s;
    }

    void unreadable()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        QVERIFY(QDir(m_dir.path()).mkpath(u"folder"_s));
        const FileSnapshot snapshot = FileSnapshot::take(m_dir.filePath(name));
        QCOMPARE(snapshot.status(), FileSnapshot::Status::unreadable);
        // errorString is expected to carry the system's message for the failure.
        QCOMPARE(snapshot.errorString(), error);
        QVERIFY(snapshot.bytes().isEmpty());
    }

    // A snapshot handed on keeps its bytes; the one it came from has none.
    void moves()
    {
        const QString path = m_dir.filePath(u"moved"_s);
        writeFile(path, "moved bytes");
        FileSnapshot first = FileSnapshot::take(path);
        // The moved-from snapshot is checked as well: it must be empty rather than share the
        // bytes.
        FileSnapshot second = std::move(first);
        QVERIFY(second.bytes() == QByteArrayView("moved bytes"));
        QVERIFY(first.bytes().isEmpty());
        first = std::move(second);
        QVERIFY(first.bytes() == QByteArrayView("moved bytes"));
    }
};

QTEST_GUILESS_MAIN(TestFileSnapshot)
#include "TestFileSnapshot.moc"
