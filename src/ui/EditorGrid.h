#pragma once

// The key grid of the editor: one page of the store's current profile as a
// grid of square keys on a dark ground. A click on a key selects its slot, a
// click anywhere else clears the selection. Dragging a key onto another slot
// moves it there (swapping with the key already there); dropping an app, a
// file, a folder or a web address from outside makes a key in the slot. Inside
// a folder page slot 0 always shows a dimmed back key that cannot be changed.
// Every change goes through the store, which saves it and sends it on.

#include "model/KeyPictureStore.h"
#include "model/KeypadProfile.h"

#include <QList>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <optional>

namespace vostrel {

class EditorKey;
class ProfileStore;
class Workspace;

class EditorGrid final : public QWidget
{
    Q_OBJECT

public:
    // Margin around the keys, gap between them, and the largest key side.
    static constexpr qreal margin = 24;
    static constexpr qreal spacing = 14;
    static constexpr qreal largestSide = 140;

    EditorGrid(ProfileStore& store, const Workspace& workspace, QWidget* parent = nullptr);

    // The side of a key for a grid of `columns` x `rows` in `area` (never below zero).
    static qreal keySide(const QSizeF& area, qint64 columns, qint64 rows);

    // The page shown.
    void setPageID(const QUuid& pageID);
    QUuid pageID() const { return m_pageID; }

    // The selected slot.
    void setSelection(const std::optional<qint64>& slot);
    std::optional<qint64> selection() const { return m_selection; }

    // The slot under a drag.
    std::optional<qint64> dropTarget() const { return m_dropTarget; }

    // The side of the keys as laid out now.
    qreal side() const { return m_side; }
    // The widget of a slot, or null for a slot beyond the grid.
    EditorKey* keyView(qint64 slot) const;
    // The slot whose key (its rounded square) lies under `position`, leaving
    // out the back key of a folder page: where a drop would land.
    std::optional<qint64> slotAt(const QPointF& position) const;

    // The back key of a folder page.
    static KeypadButton backKey(const QUuid& pageID);

Q_SIGNALS:
    void selectionChanged(std::optional<qint64> slot);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refresh();
    void layoutKeys();
    void setDropTarget(const std::optional<qint64>& slot);
    const KeypadPage* shownPage() const;
    bool isBackKeySlot(qint64 slot) const;
    void dropURL(const QUrl& url, qint64 slot);
    void dropText(const QString& text, qint64 slot);

    ProfileStore& m_store;
    const Workspace& m_workspace;
    KeyPictureStore m_pictures;
    QList<EditorKey*> m_keys;
    QUuid m_pageID;
    std::optional<qint64> m_selection;
    std::optional<qint64> m_dropTarget;
    qint64 m_columns = 0;
    qint64 m_rows = 0;
    qreal m_side = 0;
};

} // namespace vostrel
