#pragma once

// Dialogs for tests: panels answer with a path the test sets, confirmations
// with the answer it sets, and every panel and alert is recorded.

#include "ui/Dialogs.h"

#include <QList>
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

    std::optional<QString> chooseFile(const FilePanel& panel) override
    {
        panels << panel;
        return chosenFile;
    }
    bool confirm(const Confirmation& confirmation) override
    {
        confirmations << confirmation;
        return confirmAnswer;
    }
    void showError(const QString& message) override { errors << message; }
    void showNotice(const QString& message, const QString& informativeText) override
    {
        notices << Notice{message, informativeText};
    }

    // Nothing: the panel was cancelled.
    std::optional<QString> chosenFile;
    bool confirmAnswer = false;

    QList<FilePanel> panels;
    QList<Confirmation> confirmations;
    QStringList errors;
    QList<Notice> notices;
};

} // namespace vostrel::test
