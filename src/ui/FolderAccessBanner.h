#pragma once

// The notice that recent-folder keys cannot read the user's folders yet, with
// "Allow Access…", which runs the allow-access steps. Whoever places it
// decides when it shows: the profile bar and the tray panel show it while the
// shown profile has recent-folder keys and the permission is missing.

#include "ui/FolderAccess.h"

#include <QWidget>

class QPushButton;

namespace vostrel {

class SymbolLabel;

class FolderAccessBanner final : public QWidget
{
    Q_OBJECT

public:
    explicit FolderAccessBanner(FolderAccess access, QWidget* parent = nullptr);

    // Runs the allow-access steps.
    void allowAccess();

    SymbolLabel* notice() const { return m_notice; }
    QPushButton* allowButton() const { return m_allow; }

private:
    FolderAccess m_access;
    SymbolLabel* m_notice = nullptr;
    QPushButton* m_allow = nullptr;
};

} // namespace vostrel
