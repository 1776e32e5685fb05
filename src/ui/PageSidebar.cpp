/*
 * Builds the editor's sidebar as one vertical stack: a place for a profile bar with its divider
 * (hidden until a bar is given), the page list taking all spare height, a bar to add and delete
 * pages, and steppers for the grid's columns and rows. Every edit goes to the ProfileStore, and
 * the store's profileChanged signal runs sync, which copies the grid size back into the steppers
 * and enables Delete only when the store allows that deletion. The chosen page lives in m_pageID
 * and is mirrored into the PageList. Choices made inside the sidebar also emit pageIDChanged,
 * while setPageID from outside does not.
 */
#include "ui/PageSidebar.h"

#include "model/ProfileStore.h"
#include "ui/Divider.h"
#include "ui/PageList.h"
#include "ui/SymbolIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace vostrel {

namespace {

// A stepper showing "Columns: 4": the number sits where the translated text
// puts it.
QSpinBox* stepper(const QString& format, const QString& name, int minimum, int maximum,
                  QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    // For "Columns: %1", at is 9, so the prefix is "Columns: " and the suffix is what follows the
    // two-character placeholder, here nothing.
    const qsizetype at = format.indexOf(QStringLiteral("%1"));
    box->setPrefix(format.left(at));
    box->setSuffix(format.mid(at + 2));
    box->setRange(minimum, maximum);
    box->setSingleStep(1);
    // Typed numbers count once they are confirmed, not digit by digit.
    box->setKeyboardTracking(false);
    box->setAccessibleName(name);
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return box;
}

QToolButton* barButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(SymbolIcons::icon(symbol, parent->palette()));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

} // namespace

PageSidebar::PageSidebar(ProfileStore& store, QWidget* parent) : QWidget(parent), m_store(store)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_profileBarArea = new QWidget(this);
    auto* barLayout = new QVBoxLayout(m_profileBarArea);
    barLayout->setContentsMargins(0, 0, 0, 0);
    // Both stay hidden until setProfileBar puts a widget into the area.
    m_profileBarArea->hide();
    m_profileBarDivider = new Divider(this);
    m_profileBarDivider->hide();
    layout->addWidget(m_profileBarArea);
    layout->addWidget(m_profileBarDivider);

    m_list = new PageList(store, this);
    // Stretch factor 1 gives the list all height the other rows leave free.
    layout->addWidget(m_list, 1);

    auto* bottomBar = new QWidget(this);
    auto* bottom = new QHBoxLayout(bottomBar);
    bottom->setContentsMargins(8, 8, 8, 8);
    m_addButton = barButton(QStringLiteral("plus"), tr("Add Page or Folder"), bottomBar);
    auto* addMenu = new QMenu(m_addButton);
    addMenu->addAction(tr("Add Page"), this, &PageSidebar::addPage);
    addMenu->addAction(tr("Add Folder"), this, &PageSidebar::addFolder);
    m_addButton->setMenu(addMenu);
    // A click opens the menu at once, and the style sheet hides the menu arrow so the button shows
    // only its plus.
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    m_addButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    m_deleteButton = barButton(QStringLiteral("minus"), tr("Delete"), bottomBar);
    connect(m_deleteButton, &QToolButton::clicked, this, &PageSidebar::deleteChosenPage);
    bottom->addWidget(m_addButton);
    bottom->addWidget(m_deleteButton);
    bottom->addStretch(1);
    layout->addWidget(bottomBar);
    layout->addWidget(new Divider(this));

    auto* form = new QWidget(this);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(10, 10, 10, 10);
    formLayout->setSpacing(6);
    m_columns = stepper(tr("Columns: %1"), tr("Columns"), int(KeypadProfile::minColumns),
                        int(KeypadProfile::maxColumns), form);
    m_rows = stepper(tr("Rows: %1"), tr("Rows"), int(KeypadProfile::minRows),
                     int(KeypadProfile::maxRows), form);
    // Both steppers as wide as the wider one, so their arrows line up.
    const int width = qMax(m_columns->sizeHint().width(), m_rows->sizeHint().width());
    m_columns->setMinimumWidth(width);
    m_rows->setMinimumWidth(width);
    formLayout->addWidget(m_columns);
    formLayout->addWidget(m_rows);
    layout->addWidget(form);

    // Each stepper takes the other dimension from the store's profile rather than from the other
    // stepper, so both always describe a size derived from the stored one.
    connect(m_columns, &QSpinBox::valueChanged, this,
            [this](int columns) { setGridSize(columns, m_store.profile().rows); });
    connect(m_rows, &QSpinBox::valueChanged, this,
            [this](int rows) { setGridSize(m_store.profile().columns, rows); });
    // A click in the list goes through choosePage, so the new choice is also announced through
    // pageIDChanged.
    connect(m_list, &PageList::pageChosen, this, [this](const QUuid& id) { choosePage(id); });
    connect(m_list, &PageList::deleteRequested, this, &PageSidebar::deletePage);
    connect(&m_store, &ProfileStore::profileChanged, this, &PageSidebar::sync);
    sync();
}

void PageSidebar::setPageID(const std::optional<QUuid>& pageID)
{
    // Returning on an unchanged ID skips a needless sync and stops an echo of the same choice from
    // looping back.
    if (m_pageID == pageID)
        return;
    m_pageID = pageID;
    m_list->setPageID(pageID);
    sync();
}

void PageSidebar::choosePage(const std::optional<QUuid>& pageID)
{
    // The signal is emitted only when the choice really changes; setPageID repeats the check
    // harmlessly.
    if (m_pageID == pageID)
        return;
    setPageID(pageID);
    Q_EMIT pageIDChanged(pageID);
}

void PageSidebar::setProfileBar(QWidget* profileBar)
{
    m_profileBarArea->layout()->addWidget(profileBar);
    m_profileBarArea->show();
    m_profileBarDivider->show();
}

void PageSidebar::setDialogs(Dialogs& dialogs)
{
    m_dialogs = &dialogs;
}

void PageSidebar::sync()
{
    const KeypadProfile& profile = m_store.profile();
    {
        // Without the blockers, setValue would fire valueChanged and call setGridSize again while
        // the sidebar is only displaying the stored size.
        const QSignalBlocker columnsBlocker(m_columns);
        const QSignalBlocker rowsBlocker(m_rows);
        m_columns->setValue(int(profile.columns));
        m_rows->setValue(int(profile.rows));
    }
    const std::optional<QUuid> target = deleteTarget();
    // Delete is enabled only when there is a target and the store agrees that it can be deleted.
    m_deleteButton->setEnabled(target && m_store.canDeletePage(*target));
}

std::optional<QUuid> PageSidebar::deleteTarget() const
{
    // With no page chosen, the target is the first entry of the profile's pages, or nothing when
    // the profile has no pages.
    if (m_pageID)
        return m_pageID;
    const QList<KeypadPage>& pages = m_store.profile().pages;
    if (pages.isEmpty())
        return std::nullopt;
    return pages.first().id;
}

void PageSidebar::addPage()
{
    choosePage(m_store.addPage());
}

void PageSidebar::addFolder()
{
    choosePage(m_store.addFolderPage());
}

void PageSidebar::deletePage(const QUuid& pageID)
{
    m_store.deletePage(pageID);
    // When the deleted page was not the chosen one, or the store still has it, the choice stays as
    // it is. Otherwise the first regular page left becomes chosen, or no page when none is left.
    if (m_pageID != pageID || m_store.pageIndex(pageID))
        return;
    const QList<KeypadPage> regular = m_store.profile().regularPages();
    choosePage(regular.isEmpty() ? std::nullopt : std::optional<QUuid>(regular.first().id));
}

void PageSidebar::deleteChosenPage()
{
    if (const std::optional<QUuid> target = deleteTarget())
        deletePage(*target);
}

Confirmation PageSidebar::shrinkConfirmation(qint64 keysOutside)
{
    // The %n form picks the singular or the plural text from keysOutside.
    return Confirmation{tr("Make the grid smaller?"),
                        tr("%n key(s) no longer fit and move to new pages. No key is deleted.",
                           nullptr, int(keysOutside)),
                        tr("Make Smaller"), tr("Cancel")};
}

void PageSidebar::setGridSize(qint64 columns, qint64 rows)
{
    const KeypadProfile& profile = m_store.profile();
    // An unchanged size skips the store entirely but still falls through to sync.
    if (columns != profile.columns || rows != profile.rows) {
        const qint64 outside = profile.countKeysOutsideGrid(columns, rows);
        // Only a shrink that strands keys asks first: for example, going from 5 to 4 columns with
        // 2 keys in the fifth column gives outside = 2, and the resize happens only if the dialog
        // returns true.
        if (outside <= 0 || m_dialogs->confirm(this, shrinkConfirmation(outside)))
            m_store.resizeGrid(columns, rows);
    }
    // After a cancel the steppers show the profile's size again.
    sync();
}

} // namespace vostrel
