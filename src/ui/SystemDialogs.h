#pragma once

// The dialogs of the desktop: Qt's file dialog (the desktop's own where the
// platform theme offers one) and message boxes, modal over a window.

#include "ui/Dialogs.h"

#include <QPointer>
#include <QWidget>

namespace vostrel {

class SystemDialogs final : public Dialogs
{
public:
    // Panels and alerts are modal over the window of `parent`.
    explicit SystemDialogs(QWidget* parent) : m_parent(parent) {}

    std::optional<QString> chooseFile(const FilePanel& panel) override;
    bool confirm(const Confirmation& confirmation) override;
    void showError(const QString& message) override;
    void showNotice(const QString& message, const QString& informativeText) override;

private:
    QWidget* window() const;

    QPointer<QWidget> m_parent;
};

} // namespace vostrel
