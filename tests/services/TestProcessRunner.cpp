// Runs real child processes: error texts from what they print, output, the
// folders they start in, launch failures, background jobs and stopping.

#include "services/ProcessRunner.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <signal.h>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

// Runs the operation started by `start` and gives its result once it arrived.
template <typename T, typename Start>
std::optional<Result<T>> finish(Start start, int timeout = 20000)
{
    // Stays empty until the callback fires; an empty optional returned to the caller means the
    // operation did not finish within `timeout` milliseconds.
    std::optional<Result<T>> result;
    // The operation's context lives only for this call; droppedContextGetsNothing shows that a
    // destroyed context gets no callback, so a result arriving after the timeout does not reach
    // the `result` of a finished call.
    QObject context;
    start(&context, [&](const Result<T>& r) { result = r; });
    // A result already present here would mean delivery happened synchronously; the tests require
    // it to come later, through the event loop that qWaitFor spins.
    if (result)
        qFatal("a result arrived inside the call that started the operation");
    (void)QTest::qWaitFor([&] { return result.has_value(); }, timeout);
    return result;
}

// Runs `script` under /bin/sh -c with "sh" as $0, so the entries of `extra` become $1, $2 and so
// on; tests pass file paths that way instead of splicing them into the script text.
std::optional<Result<void>> runShell(const QByteArray& script, bool reportsErrors = true,
                                     const QStringList& extra = {})
{
    return finish<void>([&](QObject* context, auto done) {
        ProcessRunner::run(u"/bin/sh"_s,
                           QStringList{u"-c"_s, QString::fromUtf8(script), u"sh"_s} + extra,
                           reportsErrors, context, done);
    });
}

// Reduces a result to one comparable string: "(no result)" for a timeout, "(done)" for success,
// otherwise the error's user text.
QString userText(const std::optional<Result<void>>& result)
{
    if (!result)
        return u"(no result)"_s;
    return *result ? u"(done)"_s : result->error().userText();
}

// Treats a process as gone when its /proc entry is missing or unreadable, or when its state is Z.
// The state letter follows the last ')' and a space, because the command name inside the
// parentheses may itself contain ')'. For "42 (sleep) Z 1 ..." close points at ')' and close + 2
// at 'Z'.
bool processGone(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z"; // a zombie waits to be reaped
}

} // namespace

// Every test runs under one temporary HOME held for the object's lifetime; folders() shows that
// this is where run() starts.
class TestProcessRunner : public QObject
{
    Q_OBJECT

    test::TemporaryHome m_home;

private Q_SLOTS:
    // Expected error texts for a command that exits 1 after printing exactly `standardError`.
    // Empty lines are dropped and the last two remaining lines are joined by one space and
    // trimmed. A generic sentence is used when nothing is left, and the text is cut to at most 200
    // characters, each a whole grapheme.
    void errorTexts_data()
    {
        QTest::addColumn<QByteArray>("standardError");
        QTest::addColumn<QString>("text");

        const QString failed = u"The action could not be completed."_s;
        QTest::newRow("last two lines") << QByteArray("A\nB\nC\n") << u"B C"_s;
        QTest::newRow("blank lines between") << QByteArray("A\n\nB\n\n\nC\n\n") << u"B C"_s;
        QTest::newRow("one line, no break") << QByteArray("only") << u"only"_s;
        QTest::newRow("CR LF") << QByteArray("A\r\nB\r\nC\r\n") << u"B C"_s;
        QTest::newRow("CR alone") << QByteArray("A\rB\rC") << u"B C"_s;
        QTest::newRow("VT and FF") << QByteArray("A\vB\fC") << u"B C"_s;
        // Only two lines exist here, so both are kept.
        QTest::newRow("NEL") << QByteArray("A\xC2\x85"
                                           "B")
                             << u"A B"_s;
        QTest::newRow("line and paragraph separators") << QByteArray("A\xE2\x80\xA8"
                                                                     "B\xE2\x80\xA9"
                                                                     "C")
                                                       << u"B C"_s;
        QTest::newRow("spaces around") << QByteArray("  x  \n") << u"x"_s;
        // Lines B and "   " are the last two, so joining and trimming leaves B; an empty line
        // would have been skipped, but a line of spaces is not.
        QTest::newRow("a line of spaces still counts") << QByteArray("A\nB\n   \n") << u"B"_s;
        QTest::newRow("tab, no-break and ideographic spaces trimmed")
            << QByteArray("\t\xC2\xA0x\xE3\x80\x80\n") << u"x"_s;
        QTest::newRow("only blank lines and spaces") << QByteArray("\n  \n\t\n \n") << failed;
        QTest::newRow("nothing printed") << QByteArray() << failed;
        QTest::newRow("invalid UTF-8 replaced") << QByteArray("\xFF oops") << u"\uFFFD oops"_s;
        // Joining gives 120 + 1 + 130 = 251 characters; the cut keeps 200: the 120 a's, the space
        // and 79 b's.
        QTest::newRow("250 characters cut to 200")
            << QByteArray(120, 'a') + '\n' + QByteArray(130, 'b')
            << QString(120, u'a') + u' ' + QString(79, u'b');
        // The 200th character is an e with a combining accent: two UTF-16 units that stay
        // together. The result therefore holds 201 units, and the cut falls before zz.
        QTest::newRow("combining accent stays with its letter")
            << QByteArray(199, 'a') + "e\xCC\x81zz" << QString(199, u'a') + u"e\u0301"_s;
        // The family emoji is three code points joined by two zero-width joiners: eight UTF-16
        // units that count as one character at position 200 and are kept whole.
        QTest::newRow("an emoji family is one character")
            << QByteArray(199, 'a') +
                   "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7z"
            << QString(199, u'a') + u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
        // 40000 numbered lines, 668890 bytes in all, come before the last two, so the text only
        // matches if the whole stream is read and its tail kept.
        QByteArray flood;
        for (int i = 0; i < 40000; ++i)
            flood += "noise line " + QByteArray::number(i) + '\n';
        QTest::newRow("the tail of a flood") << flood + "A\nB\n" << u"A B"_s;
    }

    // The bytes go through a file and cat, so they reach standard error untouched by shell
    // quoting; exit 1 makes the run fail so that its error text is built.
    void errorTexts()
    {
        QFETCH(QByteArray, standardError);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"stderr"_s);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(standardError);
        f.close();
        QCOMPARE(userText(runShell("cat \"$1\" >&2; exit 1", true, {file})), text);
    }

    // Which outcomes use standard error. Status 0 succeeds whatever was printed. With
    // reportsErrors false, or with text only on standard output, the result is the generic
    // sentence. A shell killed by a signal still reports what it printed.
    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("reportsErrors");
        QTest::addColumn<QString>("text");

        const QString failed = u"The action could not be completed."_s;
        QTest::newRow("status 0 with error output")
            << QByteArray("echo warn >&2") << true << u"(done)"_s;
        QTest::newRow("status 0 without reports")
            << QByteArray("echo warn >&2") << false << u"(done)"_s;
        QTest::newRow("errors not reported")
            << QByteArray("echo bad >&2; exit 2") << false << failed;
        QTest::newRow("standard output is not the error")
            << QByteArray("echo out; exit 1") << true << failed;
        // The shell sends SIGKILL to itself, so there is no exit status, yet its printed line is
        // still the error text.
        QTest::newRow("ended by a signal")
            << QByteArray("echo killed >&2; kill -9 $$") << true << u"killed"_s;
        // Standard error here is one line of 3000000 x's followed by end, so the expected text is
        // its first 200 characters; the run has to keep reading that much output for the shell to
        // reach its exit.
        QTest::newRow("a long error output is drained")
            << QByteArray("head -c 3000000 /dev/zero | tr '\\0' x >&2; echo; echo end >&2; exit 1")
            << true << QString(200, u'x');
    }

    void outcomes()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, reportsErrors);
        QFETCH(QString, text);
        QCOMPARE(userText(runShell(script, reportsErrors)), text);
    }

    // A program that cannot be started fails as a system error, and for run() the user text names
    // the program's path.
    void launchFailure()
    {
        const auto result = finish<void>([](QObject* context, auto done) {
            ProcessRunner::run(u"/no/such/program"_s, {}, true, context, done);
        });
        QVERIFY(result && !*result);
        QVERIFY(result->error().isSystemError());
        QVERIFY2(result->error().userText().contains(u"/no/such/program"_s),
                 qPrintable(result->error().userText()));

        const auto output = finish<QString>([](QObject* context, auto done) {
            ProcessRunner::output(u"/no/such/program"_s, {}, context, done);
        });
        QVERIFY(output && !*output);
        QVERIFY(output->error().isSystemError());
    }

    // pwd writes to standard error and the shell exits 1, so the start folder comes back as the
    // error text.
    void folders()
    {
        // run() starts in the home folder, output() where we are.
        QCOMPARE(userText(runShell("pwd >&2; exit 1")), QDir::homePath());
        const auto output = finish<QString>([](QObject* context, auto done) {
            ProcessRunner::output(u"/bin/pwd"_s, {}, context, done);
        });
        QVERIFY(output && *output);
        QCOMPARE(output->value(), QDir::currentPath());
    }

    // For output(), only line breaks are trimmed from the ends; spaces, tabs and inner blank lines
    // stay, and standard error is ignored. A non-zero status, or more output than the cap, gives
    // the generic failure instead of partial text.
    void output_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<bool>("ok");

        QTest::newRow("line breaks trimmed, spaces kept")
            << QByteArray("printf '\\n  a b \\t\\r\\n\\n'") << u"  a b \t"_s << true;
        QTest::newRow("inner lines kept")
            << QByteArray("printf 'a\\n\\nb\\n'") << u"a\n\nb"_s << true;
        QTest::newRow("nothing") << QByteArray("true") << QString() << true;
        QTest::newRow("UTF-8") << QByteArray("printf 'caf\\303\\251\\n'") << u"caf\u00E9"_s << true;
        QTest::newRow("error output is not read")
            << QByteArray("echo no >&2; echo yes") << u"yes"_s << true;
        QTest::newRow("non-zero status")
            << QByteArray("echo partial; exit 1") << QString() << false;
        // Five million NUL bytes on standard output are more than output() accepts.
        QTest::newRow("more than the cap")
            << QByteArray("head -c 5000000 /dev/zero") << QString() << false;
    }

    void output()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, printed);
        QFETCH(bool, ok);
        const auto result = finish<QString>([&](QObject* context, auto done) {
            ProcessRunner::output(u"/bin/sh"_s, {u"-c"_s, QString::fromUtf8(script)}, context,
                                  done);
        });
        QVERIFY(result);
        // Success and failure are compared first, so a wrong outcome is reported before value() or
        // error() is read.
        QCOMPARE(bool(*result), ok);
        if (ok)
            QCOMPARE(result->value(), printed);
        else
            QCOMPARE(result->error().userText(), u"The action could not be completed."_s);
    }

    // The background sleep inherits standard error, so the pipe stays open for 120 seconds after
    // the shell exits 3; the result must still arrive within finish's 20 second wait, carrying
    // "done" as its text.
    void backgroundJobDoesNotHoldTheResult()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(u"pid"_s);
        // The job keeps the error pipe open long after the command has ended.
        const auto result =
            runShell("sleep 120 >&2 & echo $! > \"$1\"; echo done >&2; exit 3", true, {pidFile});
        QCOMPARE(userText(result), u"done"_s);
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const qint64 pid = f.readAll().trimmed().toLongLong();
        // Guards the kill below: a pid of 0 or less would signal a whole process group, for 0 the
        // test's own.
        QVERIFY(pid > 0);
        ::kill(pid_t(pid), SIGKILL);
    }

    // With a null context the callback is still wired. cancel() must end the operation at once and
    // deliver a cancellation later through the event loop. It must also stop the sleep that the
    // shell started in the background, not only the shell.
    void cancelStopsTheWholeGroup()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(u"pid"_s);
        std::optional<Result<void>> result;
        const Operation running = ProcessRunner::run(
            u"/bin/sh"_s, {u"-c"_s, u"sleep 120 & echo $! > \"$1\"; sleep 120"_s, u"sh"_s, pidFile},
            true, nullptr, [&](const Result<void>& r) { result = r; });
        QVERIFY(running.isRunning());
        // Waits until the shell has written the job's pid, so the job exists before cancel() is
        // called.
        QTRY_VERIFY(QFile(pidFile).size() > 0);
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const qint64 job = f.readAll().trimmed().toLongLong();

        running.cancel();
        QVERIFY(!running.isRunning());
        QVERIFY(!result); // delivered from the event loop
        QTRY_VERIFY(result.has_value());
        QVERIFY(!*result);
        QVERIFY(result->error().isCancellation());
        // processGone counts a zombie as gone, since the orphaned sleep may linger until its new
        // parent reaps it.
        QTRY_VERIFY(processGone(job));
        running.cancel(); // nothing left to stop
    }

    // The context is destroyed while the shell runs; the work still completes, as the marker file
    // shows, but the callback must never be called.
    void droppedContextGetsNothing()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(u"marker"_s);
        bool called = false;
        Operation running;
        {
            QObject form;
            running =
                ProcessRunner::run(u"/bin/sh"_s, {u"-c"_s, u"touch \"$1\""_s, u"sh"_s, marker},
                                   true, &form, [&](const Result<void>&) { called = true; });
        }
        // The work goes on without anyone to tell.
        QTRY_VERIFY(!running.isRunning());
        QVERIFY(QFile::exists(marker));
        // Posted events, deferred deletions included, are processed before `called` is checked, so
        // a late callback would be caught.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!called);
    }

    // shell() must give /bin/zsh when that file is executable, and otherwise some executable path.
    void shellIsZshWhereInstalled()
    {
        const QString shell = ProcessRunner::shell();
        if (QFileInfo(u"/bin/zsh"_s).isExecutable())
            QCOMPARE(shell, u"/bin/zsh"_s);
        else
            QVERIFY(QFileInfo(shell).isExecutable());
    }
};

// A core application without GUI supplies the event loop that qWaitFor and QTRY_VERIFY spin.
QTEST_GUILESS_MAIN(TestProcessRunner)
#include "TestProcessRunner.moc"
