#pragma once

// Runs one command-line program and turns its end into success, an error
// text, or what it printed. Every call has its own child process; nothing is
// shared between calls.
//
// The child's standard input is the null device and its environment is ours.
// run() starts it in the user's home folder, output() in our own current
// folder. Each child leads a process group of its own: cancelling the
// operation ends the whole group, background jobs included.
//
// A child that ends while a background process it started still holds its
// output open does not hold up the result: the child's own exit decides, and
// output that arrives later is not read. What is read is bounded: the last
// errorTailBytes of standard error for run(), at most maxOutputBytes of
// standard output for output().

#include "services/Operation.h"

#include <QString>
#include <QStringList>

namespace vostrel {

class ProcessRunner
{
public:
    static constexpr qsizetype errorTailBytes = 64 * 1024;
    static constexpr qsizetype maxOutputBytes = 4 * 1024 * 1024;
    // How much of the error text reaches the user, in characters.
    static constexpr qsizetype maxErrorTextLength = 200;

    // Done when the child ends with status 0. Otherwise scriptFailed with the
    // last two non-empty lines of its standard error (when `reportsErrors`
    // and they are not blank), else commandFailed. A program that cannot be
    // started gives the system's description of why.
    static Operation run(const QString& program, const QStringList& arguments, bool reportsErrors,
                         QObject* context, Completion<void>::Callback done);

    // What the child printed on standard output, without line breaks at
    // either end, when it ends with status 0; commandFailed otherwise and
    // when it prints more than maxOutputBytes.
    static Operation output(const QString& program, const QStringList& arguments, QObject* context,
                            Completion<QString>::Callback done);

    // The user text made of a failed child's standard error: the last two
    // non-empty lines, joined by a space, trimmed, cut to maxErrorTextLength
    // characters (grapheme clusters).
    static QString errorText(const QByteArray& standardError);

    // The shell that runs shell-command actions: zsh where it is installed,
    // else the user's login shell, else /bin/sh.
    static QString shell();
};

} // namespace vostrel
