#pragma once

// The sidebar of the editor window. From top to bottom: the profile bar's
// place, the list of the current profile's pages and folders, a bar to add
// and delete pages, and the size of the profile's grid. Every change goes to
// the store, which saves the profile and sends it to the devices.

#include "ui/Confirmation.h"
#include "ui/Dialogs.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace vostrel {

class PageList;
class ProfileStore;

class PageSidebar final : public QWidget
{
    Q_OBJECT

public:
    explicit PageSidebar(ProfileStore& store, QWidget* parent = nullptr);

    // The page chosen in the list (the editor's page).
    void setPageID(const std::optional<QUuid>& pageID);
    std::optional<QUuid> pageID() const { return m_pageID; }

    // Puts the profile bar at the top of the sidebar.
    void setProfileBar(QWidget* profileBar);
    // Who asks the shrink confirmation; the desktop's alert unless set.
    void setDialogs(Dialogs& dialogs);

    // What the controls do.
    void addPage();
    void addFolder();
    // Deletes the page when the store allows it; when it was the chosen page,
    // the first regular page left becomes the chosen one.
    void deletePage(const QUuid& pageID);
    // Deletes the chosen page, or the first page when none is chosen.
    void deleteChosenPage();
    // Resizes the grid, asking first when keys would have to move to new pages.
    void setGridSize(qint64 columns, qint64 rows);

    // The confirmation asked before `keysOutside` keys move to new pages.
    static Confirmation shrinkConfirmation(qint64 keysOutside);

    PageList* pageList() const { return m_list; }
    QToolButton* addButton() const { return m_addButton; }
    QToolButton* deleteButton() const { return m_deleteButton; }
    QSpinBox* columnsStepper() const { return m_columns; }
    QSpinBox* rowsStepper() const { return m_rows; }

Q_SIGNALS:
    void pageIDChanged(std::optional<QUuid> pageID);

private:
    void sync();
    std::optional<QUuid> deleteTarget() const;
    void choosePage(const std::optional<QUuid>& pageID);

    ProfileStore& m_store;
    std::optional<QUuid> m_pageID;
    Dialogs* m_dialogs = &Dialogs::system();
    QWidget* m_profileBarArea = nullptr;
    QWidget* m_profileBarDivider = nullptr;
    PageList* m_list = nullptr;
    QToolButton* m_addButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QSpinBox* m_columns = nullptr;
    QSpinBox* m_rows = nullptr;
};

} // namespace vostrel
