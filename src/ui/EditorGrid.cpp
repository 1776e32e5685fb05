/*
 * Shows one page of the store's profile as a centred grid of EditorKey views, one per slot. The
 * grid rebuilds from the store on every profileChanged, on a page change and at construction.
 * Selection and the drop highlight are slot numbers the grid keeps itself and pushes into the key
 * views. Drops write a changed copy of the whole profile back through applyProfile, which in turn
 * triggers refresh. A dropped URL becomes a new key; text holding a key's id moves that key.
 */
#include "ui/EditorGrid.h"

#include "model/ProfileStore.h"
#include "ui/EditorKey.h"
#include "ui/KeyFromURL.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

namespace vostrel {

namespace {

const QColor groundColor = QColor::fromRgbF(0.08f, 0.08f, 0.08f);

// A drop from elsewhere is always taken as a copy (or, where the source offers
// only that, a link): never as a move, which would have a file manager or
// another program delete what was dropped.
std::optional<Qt::DropAction> acceptedAction(const QDropEvent& event)
{
    // Only URLs or text can become a key, so other payloads are refused.
    if (!event.mimeData() || !(event.mimeData()->hasUrls() || event.mimeData()->hasText()))
        return std::nullopt;
    if (event.possibleActions() & Qt::CopyAction)
        return Qt::CopyAction;
    if (event.possibleActions() & Qt::LinkAction)
        return Qt::LinkAction;
    return std::nullopt;
}

} // namespace

EditorGrid::EditorGrid(ProfileStore& store, const Workspace& workspace, QWidget* parent)
    : QWidget(parent), m_store(store), m_workspace(workspace), m_pictures(workspace)
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
    connect(&m_store, &ProfileStore::profileChanged, this, &EditorGrid::refresh);
    refresh();
}

qreal EditorGrid::keySide(const QSizeF& area, qint64 columns, qint64 rows)
{
    if (columns < 1 || rows < 1)
        return 0;
    // The side that fits across and the side that fits down, after the margins and the gaps
    // between keys; e.g. a width of 400 with 3 columns gives (400 - 2·margin - 2·spacing) / 3.
    const qreal byWidth = (area.width() - 2 * margin - spacing * qreal(columns - 1)) / columns;
    const qreal byHeight = (area.height() - 2 * margin - spacing * qreal(rows - 1)) / rows;
    // The smaller fit wins, capped at largestSide and never below 0 when the area is too small.
    return qMax(0.0, qMin(largestSide, qMin(byWidth, byHeight)));
}

// Built fresh on each call, with a new id, for slot 0 of a folder; it is never stored in the
// profile.
KeypadButton EditorGrid::backKey(const QUuid& pageID)
{
    KeypadButton key;
    key.id = QUuid::createUuid();
    key.position = 0;
    key.title = tr("Back");
    key.symbolName = QStringLiteral("chevron.backward");
    key.action = KeypadAction::GoToPage{pageID};
    return key;
}

void EditorGrid::setPageID(const QUuid& pageID)
{
    if (m_pageID == pageID)
        return;
    m_pageID = pageID;
    refresh();
}

void EditorGrid::setSelection(const std::optional<qint64>& slot)
{
    if (m_selection == slot)
        return;
    m_selection = slot;
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        m_keys.at(i)->setSelected(!isBackKeySlot(i) && m_selection == i);
    // Emitted only when the selection really changed, because of the early return.
    Q_EMIT selectionChanged(slot);
}

void EditorGrid::setDropTarget(const std::optional<qint64>& slot)
{
    if (m_dropTarget == slot)
        return;
    m_dropTarget = slot;
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        m_keys.at(i)->setDropTarget(m_dropTarget == i);
}

EditorKey* EditorGrid::keyView(qint64 slot) const
{
    // Gives null for a slot outside the grid.
    if (slot < 0 || slot >= m_keys.size())
        return nullptr;
    return m_keys.at(slot);
}

const KeypadPage* EditorGrid::shownPage() const
{
    const std::optional<qsizetype> index = m_store.pageIndex(m_pageID);
    // Null when the shown page id is not in the profile, which leaves every slot empty.
    return index ? &m_store.profile().pages.at(*index) : nullptr;
}

bool EditorGrid::isBackKeySlot(qint64 slot) const
{
    const KeypadPage* page = shownPage();
    return slot == 0 && page && page->isFolder;
}

void EditorGrid::refresh()
{
    const KeypadProfile& profile = m_store.profile();
    m_columns = profile.columns;
    m_rows = profile.rows;
    // Zero slots when either dimension is not positive, so no key views remain.
    const qint64 slots = m_columns > 0 && m_rows > 0 ? m_columns * m_rows : 0;

    // Views are removed and added only at the end, so each click handler's captured slot keeps
    // matching its view's index.
    while (m_keys.size() > slots)
        delete m_keys.takeLast();
    while (m_keys.size() < slots) {
        const qint64 slot = m_keys.size();
        auto* key = new EditorKey(m_pictures, this);
        connect(key, &EditorKey::clicked, this, [this, slot] { setSelection(slot); });
        m_keys.append(key);
        key->show();
    }

    const KeypadPage* page = shownPage();
    for (qint64 slot = 0; slot < slots; ++slot) {
        EditorKey* view = m_keys.at(slot);
        // Inside a folder slot 0 always shows an inert back key, whatever the page stores at
        // position 0.
        if (page && page->isFolder && slot == 0) {
            view->setButton(backKey(page->id));
            view->setInert(true);
            view->setSelected(false);
            view->setDropTarget(false);
            view->setToolTip(tr("This slot always shows the back key inside folders."));
            continue;
        }
        std::optional<KeypadButton> button;
        if (page) {
            for (const KeypadButton& b : page->buttons) {
                // The first key whose position matches the slot is shown; a slot with none gets an
                // empty view.
                if (b.position == slot) {
                    button = b;
                    break;
                }
            }
        }
        view->setButton(button);
        view->setInert(false);
        view->setSelected(m_selection == slot);
        view->setDropTarget(m_dropTarget == slot);
        view->setToolTip(QString());
    }
    layoutKeys();
}

void EditorGrid::layoutKeys()
{
    m_side = keySide(size(), m_columns, m_rows);
    const qreal gridWidth = m_columns * m_side + spacing * qreal(m_columns - 1);
    const qreal gridHeight = m_rows * m_side + spacing * qreal(m_rows - 1);
    // Centres the grid; any width or height left over is split equally on both sides.
    const qreal left = (width() - gridWidth) / 2;
    const qreal top = (height() - gridHeight) / 2;
    const int side = qRound(m_side);
    for (qsizetype slot = 0; slot < m_keys.size(); ++slot) {
        // Slots fill row by row, e.g. slot 5 with 4 columns is row 1, column 1. The division only
        // runs when views exist, which needs columns > 0.
        const qint64 row = slot / m_columns;
        const qint64 column = slot % m_columns;
        m_keys.at(slot)->setGeometry(qRound(left + column * (m_side + spacing)),
                                     qRound(top + row * (m_side + spacing)), side, side);
    }
}

std::optional<qint64> EditorGrid::slotAt(const QPointF& position) const
{
    for (qsizetype slot = 0; slot < m_keys.size(); ++slot) {
        const EditorKey* key = m_keys.at(slot);
        // The rectangle test is cheap and skips the back key; the shape test then rejects points
        // in a key's corners outside its drawn shape.
        if (isBackKeySlot(slot) || !key->geometry().contains(position.toPoint()))
            continue;
        // keyShape is in the key's own coordinates, so the point is moved by the key's position.
        if (key->keyShape().contains(position - QPointF(key->pos())))
            return slot;
    }
    return std::nullopt;
}

void EditorGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The widget is marked as painting opaquely, so the whole damaged area has to be filled here.
    painter.fillRect(event->rect(), groundColor);
}

void EditorGrid::resizeEvent(QResizeEvent*)
{
    layoutKeys();
}

void EditorGrid::mousePressEvent(QMouseEvent* event)
{
    // A left click that reaches the grid itself, on the ground between keys, clears the selection.
    if (event->button() == Qt::LeftButton)
        setSelection(std::nullopt);
}

void EditorGrid::dragEnterEvent(QDragEnterEvent* event)
{
    if (!acceptedAction(*event)) {
        event->ignore();
        return;
    }
    // Accept the drag as a whole; whether it may land is decided slot by slot.
    event->accept();
    // Runs the slot test at once, so the target ring shows as soon as the drag enters.
    dragMoveEvent(event);
}

void EditorGrid::dragMoveEvent(QDragMoveEvent* event)
{
    const std::optional<Qt::DropAction> action = acceptedAction(*event);
    const std::optional<qint64> slot = action ? slotAt(event->position()) : std::nullopt;
    setDropTarget(slot);
    if (slot) {
        event->setDropAction(*action);
        event->accept();
    } else {
        // Ignored outside a key, so the cursor shows that a drop there would not land.
        event->ignore();
    }
}

void EditorGrid::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropTarget(std::nullopt);
}

void EditorGrid::dropEvent(QDropEvent* event)
{
    // The highlight is cleared first, whether or not the drop lands.
    setDropTarget(std::nullopt);
    const std::optional<Qt::DropAction> action = acceptedAction(*event);
    const std::optional<qint64> slot = action ? slotAt(event->position()) : std::nullopt;
    if (!slot) {
        event->ignore();
        return;
    }
    event->setDropAction(*action);
    event->accept();

    const QMimeData* data = event->mimeData();
    // URLs take precedence over text when the drop carries both.
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        // Of several items only the first becomes a key.
        if (!urls.isEmpty() && urls.first().isValid() && !urls.first().isEmpty())
            dropURL(urls.first(), *slot);
    } else {
        // Text is taken as a key id, which moves an existing key; text that is not an id changes
        // nothing.
        dropText(data->text(), *slot);
    }
}

void EditorGrid::dropURL(const QUrl& url, qint64 slot)
{
    const KeypadButton key = makeKeyFromURL(url, slot, m_workspace);
    // The change is made on a copy of the whole profile and applied at once, which makes the store
    // emit profileChanged and refresh the grid.
    KeypadProfile profile = m_store.profile();
    profile.putKey(key, m_pageID);
    m_store.applyProfile(profile);
    // The new key is selected so its form shows next.
    setSelection(slot);
}

void EditorGrid::dropText(const QString& text, qint64 slot)
{
    const QUuid keyID = QUuid::fromString(text);
    if (keyID.isNull())
        return;
    KeypadProfile profile = m_store.profile();
    // A dropped id may name a key on any page; moveKey receives the shown page as the destination.
    profile.moveKey(keyID, slot, m_pageID);
    m_store.applyProfile(profile);
    setSelection(slot);
}

} // namespace vostrel
