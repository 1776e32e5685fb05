/*
 * Builds the editor's columns and keeps the chosen page and selected slot the same in all of them.
 * setPageID and setSelection pass a new value to the sidebar, grid and inspector and emit it; each
 * stops at once when the value is unchanged, so a value the sidebar or grid sends back ends there.
 * updateResolvedPage, run at construction, on each page choice and on every profile change, picks
 * the page actually shown and hides the grid, divider and inspector when there is none. The
 * initial page, slot and sidebar state wait for the first show.
 */
#include "ui/EditorView.h"

#include "model/ProfileStore.h"
#include "ui/EditorGrid.h"
#include "ui/InspectorPanel.h"
#include "ui/PageSidebar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTimer>

namespace vostrel {

EditorView::EditorView(ProfileStore& store, const Workspace& workspace, EditorServices services,
                       std::optional<QUuid> initialPageID, std::optional<qint64> initialSelection,
                       bool hidesSidebar, QWidget* parent)
    : QWidget(parent), m_store(store), m_profileID(store.profile().id),
      m_initialPageID(initialPageID), m_initialSelection(initialSelection),
      m_hidesSidebar(hidesSidebar)
{
    // Before the columns connect theirs: the shown page is settled first.
    connect(&m_store, &ProfileStore::profileChanged, this, &EditorView::profileChanged);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    layout->addWidget(m_splitter);

    m_sidebar = new PageSidebar(store, m_splitter);
    if (services.dialogs)
        m_sidebar->setDialogs(*services.dialogs);
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setAutoFillBackground(true);
    QPalette sidebarPalette = m_sidebar->palette();
    // A slightly darker ground sets the sidebar apart from the grid.
    sidebarPalette.setColor(QPalette::Window, sidebarPalette.color(QPalette::Window).darker(104));
    m_sidebar->setPalette(sidebarPalette);

    m_detail = new QWidget(m_splitter);
    auto* detail = new QHBoxLayout(m_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(0);
    m_grid = new EditorGrid(store, workspace, m_detail);
    auto* line = new QFrame(m_detail);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedWidth(1);
    m_divider = line;
    m_inspectorArea = new QWidget(m_detail);
    m_inspectorArea->setFixedWidth(inspectorWidth);
    auto* inspector = new QVBoxLayout(m_inspectorArea);
    inspector->setContentsMargins(0, 0, 0, 0);
    if (!services.workspace)
        services.workspace = &workspace;
    m_inspector = new InspectorPanel(store, std::move(services), m_inspectorArea);
    inspector->addWidget(m_inspector);
    // Stretch 1 gives the grid all spare width; the inspector column stays fixed.
    detail->addWidget(m_grid, 1);
    detail->addWidget(m_divider);
    detail->addWidget(m_inspectorArea);

    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    // Resizing the window widens or narrows the detail column and leaves the sidebar's width as it
    // is.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    fitSidebar();

    connect(m_sidebar, &PageSidebar::pageIDChanged, this, &EditorView::setPageID);
    connect(m_grid, &EditorGrid::selectionChanged, this, &EditorView::setSelection);
    updateResolvedPage();
}

void EditorView::fitSidebar()
{
    // The sidebar's texts are never cut off, whatever the font.
    const int needed = m_sidebar->minimumSizeHint().width();
    m_sidebar->setMinimumWidth(qMax(sidebarMinimumWidth, needed));
    m_splitter->setSizes({qMax(sidebarIdealWidth, needed), 10000});
}

void EditorView::setPageID(const std::optional<QUuid>& pageID)
{
    if (m_pageID == pageID)
        return;
    m_pageID = pageID;
    m_sidebar->setPageID(pageID);
    Q_EMIT pageIDChanged(pageID);
    // A new page always starts with no selection.
    setSelection(std::nullopt);
    updateResolvedPage();
}

void EditorView::setSelection(const std::optional<qint64>& slot)
{
    if (m_selection == slot)
        return;
    m_selection = slot;
    m_grid->setSelection(slot);
    m_inspector->setPosition(slot);
    Q_EMIT selectionChanged(slot);
}

bool EditorView::isSidebarShown() const
{
    return !m_sidebar->isHidden();
}

void EditorView::setSidebarShown(bool shown)
{
    m_sidebar->setHidden(!shown);
}

void EditorView::profileChanged()
{
    // Only another profile becoming current clears the selection; edits to the same profile keep
    // it.
    if (m_store.profile().id != m_profileID) {
        m_profileID = m_store.profile().id;
        setSelection(std::nullopt);
    }
    updateResolvedPage();
}

void EditorView::updateResolvedPage()
{
    std::optional<QUuid> resolved;
    const QList<KeypadPage>& pages = m_store.profile().pages;
    // Example: when the chosen page is deleted, the profile's first page is shown while m_pageID
    // still holds the deleted ID.
    if (m_pageID && m_store.pageIndex(*m_pageID))
        resolved = m_pageID;
    else if (!pages.isEmpty())
        resolved = pages.first().id;

    const bool shown = resolved.has_value();
    m_grid->setVisible(shown);
    m_divider->setVisible(shown);
    m_inspectorArea->setVisible(shown);
    // Grid and inspector are told on every call, so they follow edits within the same page; the
    // signal fires only when the shown page changes.
    if (resolved)
        m_grid->setPageID(*resolved);
    m_inspector->setPageID(resolved);
    if (m_resolvedPageID == resolved)
        return;
    m_resolvedPageID = resolved;
    Q_EMIT resolvedPageChanged(resolved);
}

void EditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Hiding and showing again does not reapply the initial state.
    if (m_appeared)
        return;
    m_appeared = true;
    applyInitialState();
}

void EditorView::applyInitialState()
{
    if (m_hidesSidebar)
        setSidebarShown(false);
    if (m_initialPageID)
        setPageID(m_initialPageID);
    if (m_initialSelection) {
        // On a later turn, after the page change above has cleared the selection.
        QTimer::singleShot(0, this, [this, slot = *m_initialSelection] { setSelection(slot); });
    }
}

} // namespace vostrel
