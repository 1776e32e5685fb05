#pragma once

// The dialogs of the desktop: Qt's file dialog (the desktop's own where the
// platform theme offers one) and message boxes.

#include "ui/Dialogs.h"

namespace vostrel {

class SystemDialogs final : public Dialogs
{
public:
    std::optional<QString> chooseFile(QWidget* parent, const FilePanel& panel) override;
    bool confirm(QWidget* parent, const Confirmation& confirmation) override;
    void showError(QWidget* parent, const QString& message) override;
    void showNotice(QWidget* parent, const QString& message,
                    const QString& informativeText) override;

    // The folder app panels start in: the system's application folder (the
    // last one the XDG rules name that exists), else the user's own.
    static QString applicationsFolder();
};

} // namespace vostrel
