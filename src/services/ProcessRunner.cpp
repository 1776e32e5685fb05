/*
 * Each run() or output() call builds one QProcess owned by its Completion's guard and connects its
 * signals with the guard as context. It registers a group kill as the cancel step and only then
 * starts the child. Once the result is delivered the guard is deleted, and the process and every
 * connection go with it. A signal that arrives after completion therefore finds nothing to call.
 * errorText turns raw standard error into a short user text.
 */
#include "services/ProcessRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTextBoundaryFinder>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace vostrel {

namespace {

bool isLineBreak(char32_t c)
{
    // Counts LF, VT, FF and CR, plus NEL and the Unicode line and paragraph separators, as line
    // breaks.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isSpace(QChar c)
{
    // Tab and any Unicode space separator count as space, so a no-break space is trimmed while
    // other control characters are kept.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // An all-space text leaves begin equal to end and gives an empty string.
    while (begin < end && isSpace(text.at(begin)))
        ++begin;
    while (end > begin && isSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString firstCharacters(const QString& text, qsizetype count)
{
    // Counts grapheme boundaries, not UTF-16 units, so an accented letter or an emoji made of
    // several code points is one character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    while (taken < count) {
        // There are fewer than count graphemes, so the whole text is returned. For example, 150
        // graphemes with count 200.
        if (finder.toNextBoundary() < 0)
            return text;
        ++taken;
    }
    return text.left(finder.position());
}

// The bytes of a tail may start inside a UTF-8 sequence: skip its rest.
QByteArray fromCharacterStart(const QByteArray& bytes, bool cut)
{
    if (!cut)
        return bytes;
    qsizetype start = 0;
    // A UTF-8 sequence has at most three continuation bytes (10xxxxxx), so at most three are
    // skipped. This happens only when the front was cut away; an uncut buffer begins at the
    // child's first byte.
    while (start < bytes.size() && start < 3 && (uchar(bytes.at(start)) & 0xC0) == 0x80)
        ++start;
    return bytes.mid(start);
}

// Each child leads its own process group, so a stop reaches what it started.
void startProcess(QProcess* process)
{
    // Runs in the child before exec and makes its pid the group id, which stopGroup relies on when
    // it signals the negated pid.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    // A child that reads input gets end-of-file at once instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
}

void stopGroup(QProcess* process)
{
    // The negated pid sends SIGKILL to the whole group, including background jobs. A pid of 0
    // (never started) is skipped because kill(0, …) would signal our own group.
    const qint64 pid = process->processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    // The child is already reaped, so the guard may delete the object with the operation.
    if (process->state() == QProcess::NotRunning)
        return;
    // Let it be reaped before it goes, rather than with the operation.
    process->setParent(nullptr);
    // Detached from the guard, the QProcess outlives the operation's deletion, collects the
    // child's exit and then deletes itself.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

QString launchFailure(const QProcess& process);

// A program that cannot be started ends the operation with the reason.
template <typename T>
void reportLaunchFailure(QProcess* process, const Completion<T>& completion)
{
    // A start failure does not emit finished, so this handler is the only completion in that case.
    // Other errors are left to the finished handler.
    QObject::connect(process, &QProcess::errorOccurred, completion.guard(),
                     [process, completion](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             completion.complete(ActionError::system(launchFailure(*process)));
                     });
}

QString launchFailure(const QProcess& process)
{
    // Qt names the failing system call first ("execvp: No such file or directory").
    QString reason = process.errorString();
    // For example, "execvp: No such file or directory" becomes "/usr/bin/tool could not be
    // started: No such file or directory".
    for (const QLatin1StringView call :
         {QLatin1StringView("execvp: "), QLatin1StringView("execve: ")}) {
        if (reason.startsWith(call))
            reason.remove(0, call.size());
    }
    return QCoreApplication::translate("Vostrel", "%1 could not be started: %2")
        .arg(process.program(), reason);
}

} // namespace

QString ProcessRunner::errorText(const QByteArray& standardError)
{
    const QString text = QString::fromUtf8(standardError);
    QStringList lines;
    QString line;
    // Iterates by code point, so the separators above U+FFFF-free range and surrogate pairs are
    // compared whole. A CRLF gives an empty piece between CR and LF, and that piece is dropped.
    for (const char32_t c : QStringView(text).toUcs4()) {
        if (isLineBreak(c)) {
            if (!line.isEmpty())
                lines << line;
            line.clear();
        } else {
            line += QString::fromUcs4(&c, 1);
        }
    }
    if (!line.isEmpty())
        lines << line;
    // Keeps the last two lines. For example, "warning\nerror: x\n\nfailed\n" gives "error: x
    // failed". One line gives itself, and none gives an empty text.
    const QString joined = lines.mid(std::max<qsizetype>(0, lines.size() - 2)).join(u' ');
    return firstCharacters(trimmedSpaces(joined), maxErrorTextLength);
}

QString ProcessRunner::shell()
{
    if (QFileInfo(QStringLiteral("/bin/zsh")).isExecutable())
        return QStringLiteral("/bin/zsh");
    // With no password entry, or a login shell that is relative or not executable, the fallback is
    // /bin/sh.
    if (const passwd* entry = ::getpwuid(::getuid())) {
        const QString login = QFile::decodeName(entry->pw_shell);
        if (QDir::isAbsolutePath(login) && QFileInfo(login).isExecutable())
            return login;
    }
    return QStringLiteral("/bin/sh");
}

Operation ProcessRunner::run(const QString& program, const QStringList& arguments,
                             bool reportsErrors, QObject* context, Completion<void>::Callback done)
{
    const Completion<void> completion(context, std::move(done));
    auto* process = new QProcess(completion.guard());
    // Shared through pointers because both lambdas capture by value and must see one buffer and
    // one flag.
    auto errors = std::make_shared<QByteArray>();
    auto errorsCut = std::make_shared<bool>(false);

    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(QDir::homePath());
    process->setStandardOutputFile(QProcess::nullDevice());
    if (reportsErrors) {
        process->setReadChannel(QProcess::StandardError);
        // Keeps only the last errorTailBytes. If 70 KiB have arrived, the first 6 KiB are dropped,
        // and errorsCut records that the front may begin inside a character.
        QObject::connect(process, &QProcess::readyReadStandardError, completion.guard(), [=] {
            errors->append(process->readAllStandardError());
            if (errors->size() > errorTailBytes) {
                errors->remove(0, errors->size() - errorTailBytes);
                *errorsCut = true;
            }
        });
    } else {
        // Standard error is discarded rather than buffered when it will never be read.
        process->setStandardErrorFile(QProcess::nullDevice());
    }

    reportLaunchFailure(process, completion);
    QObject::connect(process, &QProcess::finished, completion.guard(),
                     [=](int exitCode, QProcess::ExitStatus status) {
                         // Only a normal exit with code 0 succeeds; a crash fails even though its
                         // exit code may be 0.
                         if (status == QProcess::NormalExit && exitCode == 0) {
                             completion.complete();
                             return;
                         }
                         if (reportsErrors) {
                             // Takes what is still buffered and was not yet consumed by the
                             // readyRead handler, with the same tail bound.
                             errors->append(process->readAllStandardError());
                             if (errors->size() > errorTailBytes) {
                                 errors->remove(0, errors->size() - errorTailBytes);
                                 *errorsCut = true;
                             }
                             const QString text =
                                 errorText(fromCharacterStart(*errors, *errorsCut));
                             // Standard error that holds only spaces or line breaks gives an empty
                             // text and falls back to commandFailed.
                             if (!text.isEmpty()) {
                                 completion.complete(ExecutionError::scriptFailed(text));
                                 return;
                             }
                         }
                         completion.complete(ExecutionError::commandFailed());
                     });
    // The cancel step is registered before the start, so a cancel issued right after run returns
    // still reaches the child's group.
    completion.onCancel([process] { stopGroup(process); });
    // Every connection exists before the start, so no signal is missed, including a failure to
    // start.
    startProcess(process);
    return completion.operation();
}

Operation ProcessRunner::output(const QString& program, const QStringList& arguments,
                                QObject* context, Completion<QString>::Callback done)
{
    const Completion<QString> completion(context, std::move(done));
    auto* process = new QProcess(completion.guard());
    auto printed = std::make_shared<QByteArray>();

    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardErrorFile(QProcess::nullDevice());
    // Shared by the readyRead and finished handlers. It returns false once more than
    // maxOutputBytes (4,194,304) have been read; the finished handler then stops, and the
    // operation has already completed with commandFailed.
    const auto take = [=] {
        printed->append(process->readAllStandardOutput());
        if (printed->size() > maxOutputBytes) {
            // No answer is that long: stop reading and give up.
            stopGroup(process);
            completion.complete(ExecutionError::commandFailed());
            return false;
        }
        return true;
    };
    QObject::connect(process, &QProcess::readyReadStandardOutput, completion.guard(), take);
    reportLaunchFailure(process, completion);
    QObject::connect(process, &QProcess::finished, completion.guard(),
                     [=](int exitCode, QProcess::ExitStatus status) {
                         // The finished handler drains the last chunk through take as well, so the
                         // size limit also covers output read only at the end.
                         if (!take())
                             return;
                         if (status != QProcess::NormalExit || exitCode != 0) {
                             completion.complete(ExecutionError::commandFailed());
                             return;
                         }
                         QString text = QString::fromUtf8(*printed);
                         qsizetype begin = 0;
                         qsizetype end = text.size();
                         // Only line breaks are trimmed, and spaces stay. For example,
                         // "\n/home/u/x \n" gives "/home/u/x ".
                         while (begin < end && isLineBreak(text.at(begin).unicode()))
                             ++begin;
                         while (end > begin && isLineBreak(text.at(end - 1).unicode()))
                             --end;
                         completion.complete(text.mid(begin, end - begin));
                     });
    completion.onCancel([process] { stopGroup(process); });
    startProcess(process);
    return completion.operation();
}

} // namespace vostrel
