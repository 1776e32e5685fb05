#pragma once

// The content of the editor window: the page sidebar on the left and, on the
// right, the key grid of the shown page, a divider and the inspector's column.
// Holds the two pieces of view state the columns share: the page chosen in
// the sidebar and the selected key slot. A change of the chosen page, or
// another profile becoming current, clears the selection.

#include "ui/EditorServices.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QSplitter;

namespace vostrel {

class EditorGrid;
class InspectorPanel;
class PageSidebar;
class ProfileStore;
class Workspace;

class EditorView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int sidebarMinimumWidth = 180;
    static constexpr int sidebarIdealWidth = 210;
    static constexpr int inspectorWidth = 320;

    // `services` are what the inspector works with. The three last arguments
    // take effect when the view is first shown: the sidebar hidden, a page
    // chosen, and (one turn of the event loop later) a slot selected.
    EditorView(ProfileStore& store, const Workspace& workspace,
               EditorServices services = EditorServices(),
               std::optional<QUuid> initialPageID = std::nullopt,
               std::optional<qint64> initialSelection = std::nullopt, bool hidesSidebar = false,
               QWidget* parent = nullptr);

    // The page chosen in the sidebar; none at first.
    std::optional<QUuid> pageID() const { return m_pageID; }
    void setPageID(const std::optional<QUuid>& pageID);
    // The selected slot of the shown page (row * columns + column).
    std::optional<qint64> selection() const { return m_selection; }
    void setSelection(const std::optional<qint64>& slot);
    // The page shown: the chosen page while the profile has it, else the
    // profile's first page; none for a profile without pages.
    std::optional<QUuid> resolvedPageID() const { return m_resolvedPageID; }

    bool isSidebarShown() const;
    void setSidebarShown(bool shown);

    PageSidebar* sidebar() const { return m_sidebar; }
    // Widens the sidebar to what its content needs, never below the
    // minimum and ideal widths: call when its content changed.
    void fitSidebar();
    EditorGrid* grid() const { return m_grid; }
    // The inspector's column, 320 wide, holding the inspector.
    QWidget* inspectorArea() const { return m_inspectorArea; }
    InspectorPanel* inspector() const { return m_inspector; }

Q_SIGNALS:
    void pageIDChanged(std::optional<QUuid> pageID);
    void selectionChanged(std::optional<qint64> slot);
    void resolvedPageChanged(std::optional<QUuid> pageID);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void profileChanged();
    void updateResolvedPage();
    void applyInitialState();

    ProfileStore& m_store;
    std::optional<QUuid> m_pageID;
    std::optional<qint64> m_selection;
    std::optional<QUuid> m_resolvedPageID;
    QUuid m_profileID;
    std::optional<QUuid> m_initialPageID;
    std::optional<qint64> m_initialSelection;
    bool m_hidesSidebar = false;
    bool m_appeared = false;

    QSplitter* m_splitter = nullptr;
    PageSidebar* m_sidebar = nullptr;
    QWidget* m_detail = nullptr;
    EditorGrid* m_grid = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_inspectorArea = nullptr;
    InspectorPanel* m_inspector = nullptr;
};

} // namespace vostrel
