#pragma once

// Dialogs for tests: each panel takes the next answer the test queued, else
// `chosenFile`; confirmations get the answer the test sets; every panel,
// confirmation and alert is recorded.

#include "ui/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>

namespace vostrel::test {

class FakeDialogs final : public Dialogs
{
public:
    struct Notice
    {
        QString message;
        QString informativeText;
    };

    std::optional<QString> chooseFile(QWidget*, const FilePanel& panel) override
    {
        panels << panel;
        return answers.isEmpty() ? chosenFile : answers.dequeue();
    }
    bool confirm(QWidget*, const Confirmation& confirmation) override
    {
        confirmations << confirmation;
        return confirmAnswer;
    }
    void showError(QWidget*, const QString& message) override { errors << message; }
    void showNotice(QWidget*, const QString& message, const QString& informativeText) override
    {
        notices << Notice{message, informativeText};
    }

    // The kinds of the panels run so far, in order.
    QList<FilePanel::Content> asked() const
    {
        QList<FilePanel::Content> contents;
        for (const FilePanel& panel : panels)
            contents << panel.content;
        return contents;
    }

    // Answers for the next panels, in order (nothing: cancelled).
    QQueue<std::optional<QString>> answers;
    // The answer once the queue is empty; nothing: cancelled.
    std::optional<QString> chosenFile;
    bool confirmAnswer = false;

    QList<FilePanel> panels;
    QList<Confirmation> confirmations;
    QStringList errors;
    QList<Notice> notices;
};

} // namespace vostrel::test
