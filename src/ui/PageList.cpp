/*
 * Shows the pages of the store's profile as widget rows, one per page identifier. sync runs at
 * construction and on each profileChanged, updating rows in place and rebuilding the two section
 * layouts only when an order changed. Renames and drag moves write a changed copy of the profile
 * through applyProfile, which comes back as another sync. A PageRow handles presses on itself and,
 * through an event filter, on its name field, emitting the list's pageChosen or starting a drag
 * that carries its offset. The content widget's event filter turns drag events into the drop
 * indicator and a movePages call.
 */
#include "ui/PageList.h"

#include "model/ProfileStore.h"
#include "ui/SymbolIcons.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace vostrel {

namespace {

// Shared geometry: 30-pixel rows, an 8-pixel inset on each side for highlight and drop indicator,
// 16-pixel icons.
constexpr int rowHeight = 30;
constexpr int rowInset = 8;
constexpr int iconSize = 16;

} // namespace

// One page in the list: its symbol and a field holding its name. A press on
// the row, or on the field while it is not being edited, chooses the page and
// may start dragging the row; a click without a drag starts editing the name.
class PageRow final : public QWidget
{
public:
    PageRow(PageList& list, const QUuid& pageID, QWidget* parent)
        : QWidget(parent), m_list(list), m_pageID(pageID), m_icon(new QLabel(this)),
          m_field(new QLineEdit(this))
    {
        setFixedHeight(rowHeight);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(rowInset + 8, 0, rowInset + 4, 0);
        layout->setSpacing(7);
        m_icon->setFixedSize(iconSize, iconSize);
        layout->addWidget(m_icon);
        layout->addWidget(m_field, 1);
        m_field->setFrame(false);
        // A click chooses the row first; the release starts editing (below).
        m_field->setFocusPolicy(Qt::TabFocus);
        m_field->installEventFilter(this);
        // Each keystroke writes the name to the profile at once; the sync that follows finds the
        // same text in setName and leaves the field alone.
        QObject::connect(m_field, &QLineEdit::textEdited, m_field,
                         [this](const QString& text) { m_list.rename(m_pageID, text); });
        // Return only ends editing by dropping focus, since the name is already stored.
        QObject::connect(m_field, &QLineEdit::returnPressed, m_field,
                         [this] { m_field->clearFocus(); });
        restyle();
    }

    const QUuid& pageID() const { return m_pageID; }
    QLineEdit* field() const { return m_field; }
    bool isFolder() const { return m_folder; }
    bool isHighlighted() const { return m_highlighted; }

    void setFolder(bool folder)
    {
        // An empty placeholder means setFolder has never run, so the first call sets text and icon
        // even when folder matches the default false.
        const bool first = m_field->placeholderText().isEmpty();
        if (!first && m_folder == folder)
            return;
        m_folder = folder;
        m_field->setPlaceholderText(folder ? PageList::tr("Folder name")
                                           : PageList::tr("Page name"));
        // The accessible name follows the placeholder, "Folder name" or "Page name".
        m_field->setAccessibleName(m_field->placeholderText());
        restyle();
    }

    // Shows a name from the profile without disturbing an edit in progress:
    // an equal text is left alone, another keeps the caret where it was.
    void setName(const QString& name)
    {
        if (m_field->text() == name)
            return;
        const int caret = m_field->cursorPosition();
        m_field->setText(name);
        // Clamped to the new length: a caret at 8 in a name replaced by five characters ends at 5.
        m_field->setCursorPosition(qMin(caret, int(name.size())));
    }

    void setHighlighted(bool highlighted)
    {
        // Skipping an unchanged state spares a stylesheet rebuild on every updateHighlight.
        if (m_highlighted == highlighted)
            return;
        m_highlighted = highlighted;
        restyle();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Unhighlighted rows paint nothing, leaving the list's background.
        if (!m_highlighted)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Active, QPalette::Highlight));
        // Inset 8 pixels on each side and 1 pixel top and bottom, with 6-pixel corners.
        painter.drawRoundedRect(QRectF(rect()).adjusted(rowInset, 1, -rowInset, -1), 6, 6);
    }

    void mousePressEvent(QMouseEvent* event) override { press(event); }
    void mouseMoveEvent(QMouseEvent* event) override { move(event); }
    // A release on the row only ends the press; editing starts only from a release on the field,
    // in the filter.
    void mouseReleaseEvent(QMouseEvent* event) override { m_pressed = false, event->accept(); }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        m_list.showRowMenu(this, event->globalPos());
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the name field is filtered; the row's own events come through the overridden
        // handlers.
        if (watched != m_field)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // While editing, presses go to the line edit for caret and selection; otherwise they
            // are taken, so the field neither gains focus nor moves its caret.
            if (m_field->hasFocus())
                return false;
            press(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseMove:
            // Moves and releases are taken only after a press this row recorded; otherwise they
            // reach the field, as when selecting text while editing.
            if (!m_pressed)
                return false;
            move(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseButtonRelease:
            if (!m_pressed)
                return false;
            m_pressed = false;
            // A click without a drag: edit the name where it was clicked.
            m_field->setFocus(Qt::MouseFocusReason);
            // The event was sent to the field, so its position is in field coordinates, as
            // cursorPositionAt expects.
            m_field->setCursorPosition(
                m_field->cursorPositionAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
            return true;
        case QEvent::ContextMenu:
            // While editing, the field shows its own context menu instead of the row's.
            if (m_field->hasFocus())
                return false;
            m_list.showRowMenu(this, static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Tabbing into the field chooses its page as a click would; a mouse press has already
            // chosen it in press.
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
                Q_EMIT m_list.pageChosen(m_pageID);
            // Gaining or losing focus switches between the highlighted text colour and the editing
            // colours.
            restyle();
            return false;
        }
        case QEvent::FocusOut:
            restyle();
            return false;
        default:
            return false;
        }
    }

private:
    void press(QMouseEvent* event)
    {
        // Other buttons are accepted without choosing or arming a drag, so they go no further.
        if (event->button() != Qt::LeftButton) {
            event->accept();
            return;
        }
        m_pressed = true;
        // Kept in global coordinates so the drag distance and hot spot come out the same whether
        // the row or its field got the press.
        m_pressPosition = event->globalPosition().toPoint();
        event->accept();
        // The page is chosen on the press itself, before any drag or edit follows.
        Q_EMIT m_list.pageChosen(m_pageID);
    }

    void move(QMouseEvent* event)
    {
        event->accept();
        // Folder rows never drag: drops are only taken among regular pages.
        if (!m_pressed || m_folder || !(event->buttons() & Qt::LeftButton))
            return;
        // Below the drag distance the press can still end as a click that starts editing.
        if ((event->globalPosition().toPoint() - m_pressPosition).manhattanLength() <
            QApplication::startDragDistance())
            return;
        // Clearing the press here keeps the release after the drag from starting an edit.
        m_pressed = false;
        // The offset comes from m_regular at drag time; a row missing from it starts no drag.
        const qsizetype offset = m_list.m_regular.indexOf(m_pageID);
        if (offset < 0)
            return;
        auto* data = new QMimeData;
        data->setData(PageList::rowMimeType, QByteArray::number(offset));
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->setPixmap(grab());
        // The hot spot keeps the grabbed picture under the pointer where the press was.
        drag->setHotSpot(mapFromGlobal(m_pressPosition));
        // Blocks in a nested loop until the drag ends; a drop on this list reorders through
        // movePages in the content's event filter.
        drag->exec(Qt::MoveAction);
    }

    void restyle()
    {
        const QPalette& p = palette();
        // The light text colour is used only while not editing, because the :focus rule gives the
        // field its own base background and text colour.
        const bool light = m_highlighted && !m_field->hasFocus();
        const QColor text = light ? p.color(QPalette::Active, QPalette::HighlightedText)
                                  : p.color(QPalette::Active, QPalette::Text);
        m_field->setStyleSheet(
            QStringLiteral("QLineEdit { border: none; background: transparent; padding: 1px 3px;"
                           " color: %1; }"
                           "QLineEdit:focus { background: palette(base); color: palette(text);"
                           " border: 1px solid palette(highlight); border-radius: 4px; }")
                .arg(text.name()));
        // On the accent fill the icon takes the highlighted text colour; otherwise it takes the
        // accent colour.
        const QColor iconColor = m_highlighted
                                     ? p.color(QPalette::Active, QPalette::HighlightedText)
                                     : p.color(QPalette::Active, QPalette::Highlight);
        m_icon->setPixmap(SymbolIcons::glyph(m_folder ? QStringLiteral("folder")
                                                      : QStringLiteral("rectangle.grid.2x2"),
                                             iconSize, iconColor, devicePixelRatioF()));
    }

    PageList& m_list;
    QUuid m_pageID;
    QLabel* m_icon;
    QLineEdit* m_field;
    bool m_folder = false;
    bool m_highlighted = false;
    bool m_pressed = false;
    QPoint m_pressPosition;
};

namespace {

QLabel* sectionHeader(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    // Bold, 85% of the label's point size, in the placeholder colour.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setContentsMargins(rowInset + 6, 12, 0, 4);
    return label;
}

} // namespace

PageList::PageList(ProfileStore& store, QWidget* parent)
    : QScrollArea(parent), m_store(store), m_content(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    // Drops land on the content widget and are handled in eventFilter below.
    m_content->setAcceptDrops(true);
    m_content->installEventFilter(this);
    m_content->setAccessibleName(tr("Pages"));

    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);
    m_pagesHeader = sectionHeader(tr("Pages"), m_content);
    m_foldersHeader = sectionHeader(tr("Folders"), m_content);
    m_pagesLayout = new QVBoxLayout;
    m_pagesLayout->setSpacing(0);
    m_foldersLayout = new QVBoxLayout;
    m_foldersLayout->setSpacing(0);
    layout->addWidget(m_pagesHeader);
    layout->addLayout(m_pagesLayout);
    layout->addWidget(m_foldersHeader);
    layout->addLayout(m_foldersLayout);
    layout->addStretch(1);
    setWidget(m_content);

    // A child of the content placed over the layouts by setDropIndicator; it takes no part in
    // either layout and stays hidden outside a drag.
    m_dropIndicator = new QWidget(m_content);
    m_dropIndicator->setAutoFillBackground(true);
    QPalette indicator = m_dropIndicator->palette();
    // With the Window role set to the accent colour, the automatic fill paints a solid accent bar.
    indicator.setColor(QPalette::Window, indicator.color(QPalette::Active, QPalette::Highlight));
    m_dropIndicator->setPalette(indicator);
    m_dropIndicator->hide();

    connect(&m_store, &ProfileStore::profileChanged, this, &PageList::sync);
    sync();
}

void PageList::sync()
{
    const QList<KeypadPage>& pages = m_store.profile().pages;
    QList<QUuid> regular;
    QList<QUuid> folders;
    QSet<QUuid> listed;
    for (const KeypadPage& page : pages) {
        // A row stands for the first page with its identifier.
        if (listed.contains(page.id))
            continue;
        listed.insert(page.id);
        (page.isFolder ? folders : regular).append(page.id);
        // operator[] inserts a null entry for a new identifier, which is filled with a new row
        // straight away.
        PageRow*& row = m_rows[page.id];
        if (!row)
            row = new PageRow(*this, page.id, m_content);
        row->setFolder(page.isFolder);
        row->setName(page.name);
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        // The row may be the one whose menu asked for the deletion.
        PageRow* gone = it.value();
        m_pagesLayout->removeWidget(gone);
        m_foldersLayout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
        it = m_rows.erase(it);
    }

    // A rename alone changes neither order, so layouts are left untouched and the edited field
    // keeps its place and focus. A page moving between sections changes both lists.
    if (regular != m_regular || folders != m_folders) {
        // Every row leaves both layouts before being re-added in the new order; removing a row
        // from a layout that does not hold it does nothing.
        for (PageRow* row : std::as_const(m_rows)) {
            m_pagesLayout->removeWidget(row);
            m_foldersLayout->removeWidget(row);
        }
        for (const QUuid& id : regular)
            m_pagesLayout->addWidget(m_rows.value(id));
        for (const QUuid& id : folders)
            m_foldersLayout->addWidget(m_rows.value(id));
        // Rows created after the content is shown stay hidden until shown explicitly.
        for (PageRow* row : std::as_const(m_rows))
            row->show();
        m_regular = regular;
        m_folders = folders;
    }
    // The chosen page may have gained or lost its row, so the highlight is recomputed on every
    // sync.
    updateHighlight();
}

void PageList::setPageID(const std::optional<QUuid>& pageID)
{
    if (m_pageID == pageID)
        return;
    m_pageID = pageID;
    updateHighlight();
}

void PageList::updateHighlight()
{
    // A chosen identifier with no row leaves every row unhighlighted.
    for (PageRow* row : std::as_const(m_rows))
        row->setHighlighted(m_pageID == row->pageID());
    if (m_pageID) {
        // Scrolls only as far as needed to bring the chosen row fully into view, with no margin.
        if (PageRow* row = m_rows.value(*m_pageID))
            ensureWidgetVisible(row, 0, 0);
    }
}

QList<QUuid> PageList::listedPages(bool folders) const
{
    return folders ? m_folders : m_regular;
}

QWidget* PageList::row(const QUuid& pageID) const
{
    return m_rows.value(pageID);
}

QLineEdit* PageList::renameField(const QUuid& pageID) const
{
    PageRow* row = m_rows.value(pageID);
    return row ? row->field() : nullptr;
}

std::optional<QUuid> PageList::highlightedPage() const
{
    // Rows are unique per identifier and only the chosen one is highlighted, so at most one row
    // can match.
    for (PageRow* row : std::as_const(m_rows)) {
        if (row->isHighlighted())
            return row->pageID();
    }
    return std::nullopt;
}

void PageList::rename(const QUuid& pageID, const QString& name)
{
    // Renames a copy of the profile at the first page with that identifier, the one its row stands
    // for, and applies it. An unknown identifier changes nothing.
    KeypadProfile profile = m_store.profile();
    for (KeypadPage& page : profile.pages) {
        if (page.id == pageID) {
            page.name = name;
            m_store.applyProfile(profile);
            return;
        }
    }
}

void PageList::movePages(const QList<int>& sources, int destination)
{
    const KeypadProfile& current = m_store.profile();
    const QList<KeypadPage> regular = current.regularPages();
    QList<int> offsets;
    // Out-of-range and repeated offsets are dropped; with none left, the profile is not touched.
    for (int s : sources) {
        if (s >= 0 && s < regular.size() && !offsets.contains(s))
            offsets.append(s);
    }
    if (offsets.isEmpty())
        return;
    std::sort(offsets.begin(), offsets.end());
    // Past-the-end destinations are clamped to the count, meaning after the last regular page.
    const int target = std::clamp(destination, 0, int(regular.size()));

    QList<KeypadPage> moved;
    QList<KeypadPage> rest;
    for (int i = 0; i < regular.size(); ++i)
        (offsets.contains(i) ? moved : rest).append(regular.at(i));
    // Moved pages above the target shift it up once they are taken out. With A B C D E, sources
    // {3, 1} and destination 4, rest is A C E, before is 2, and B D go in at 2: A C B D E.
    const auto before = std::count_if(offsets.begin(), offsets.end(),
                                      [target](int offset) { return offset < target; });
    QList<KeypadPage> pages = rest;
    for (int i = 0; i < moved.size(); ++i)
        pages.insert(target - before + i, moved.at(i));
    pages.append(current.folderPages());

    KeypadProfile profile = current;
    profile.pages = pages;
    m_store.applyProfile(profile);
}

void PageList::showRowMenu(PageRow* row, const QPoint& globalPosition)
{
    const QUuid pageID = row->pageID();
    QMenu menu(this);
    QAction* remove = menu.addAction(tr("Delete"));
    // The entry is always shown, but disabled when the store says the page cannot be deleted.
    remove->setEnabled(m_store.canDeletePage(pageID));
    // Blocks until the menu closes; the deletion itself is only requested through the signal.
    if (menu.exec(globalPosition) == remove)
        Q_EMIT deleteRequested(pageID);
}

std::optional<int> PageList::dropOffset(int y) const
{
    // The boundary is halfway down the "Folders" header; anything at or below it lies outside
    // "Pages" and takes no drop.
    if (y >= m_foldersHeader->geometry().top() + m_foldersHeader->height() / 2)
        return std::nullopt;
    // Counts regular rows whose centre lies above y. With centres at 45, 75 and 105, y = 80 gives
    // 2, before the third row.
    int offset = 0;
    for (const QUuid& id : m_regular) {
        if (y > m_rows.value(id)->geometry().center().y())
            ++offset;
    }
    return offset;
}

void PageList::setDropIndicator(std::optional<int> offset)
{
    // Nothing to draw for a drop outside "Pages" or an empty section.
    if (!offset || m_regular.isEmpty()) {
        m_dropIndicator->hide();
        return;
    }
    int y = 0;
    // Inside the list the line marks the top of the row at that offset; the end offset marks just
    // below the last regular row.
    if (*offset < m_regular.size())
        y = m_rows.value(m_regular.at(*offset))->geometry().top();
    else
        y = m_rows.value(m_regular.last())->geometry().bottom() + 1;
    // A 2-pixel bar centred on y, inset like the row highlights.
    m_dropIndicator->setGeometry(rowInset, y - 1, m_content->width() - 2 * rowInset, 2);
    m_dropIndicator->show();
    // Raised so it is drawn over the rows it lies across.
    m_dropIndicator->raise();
}

bool PageList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_content)
        return QScrollArea::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Only drags with the row format, started from a widget inside this list's content, are
        // taken; others get no indicator and are ignored.
        const bool ours = drag->mimeData()->hasFormat(rowMimeType) && drag->source() &&
                          m_content->isAncestorOf(qobject_cast<QWidget*>(drag->source()));
        const std::optional<int> offset =
            ours ? dropOffset(drag->position().toPoint().y()) : std::nullopt;
        setDropIndicator(offset);
        if (offset) {
            drag->setDropAction(Qt::MoveAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // Drag events for the content are handled here and not passed to the scroll area.
        return true;
    }
    case QEvent::DragLeave:
        setDropIndicator(std::nullopt);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        setDropIndicator(std::nullopt);
        const bool ours = drop->mimeData()->hasFormat(rowMimeType) && drop->source() &&
                          m_content->isAncestorOf(qobject_cast<QWidget*>(drop->source()));
        const std::optional<int> offset =
            ours ? dropOffset(drop->position().toPoint().y()) : std::nullopt;
        bool valid = false;
        // The payload is read back from its text number; an unreadable one, or a drop outside
        // "Pages", is ignored.
        const int source = drop->mimeData()->data(rowMimeType).toInt(&valid);
        if (!offset || !valid) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        // dropOffset counts the dragged row too, as movePages expects. Dragging offset 0 to drop
        // offset 2 in A B C gives B A C.
        movePages({source}, *offset);
        return true;
    }
    default:
        return QScrollArea::eventFilter(watched, event);
    }
}

} // namespace vostrel
