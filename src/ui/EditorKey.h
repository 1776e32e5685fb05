#pragma once

// One slot of the key grid, drawn as a rounded square: an empty slot, a key
// with its symbol (or picture) and title on its colour, or a key whose picture
// fills the square; small badges mark a long-press action and a second state,
// and an outline marks the selected slot and the slot under a drag. Live
// content shows as its symbol only. Clicks and drags hit only the rounded
// square: a press outside it goes on to the grid behind.

#include "model/KeyPictureStore.h"
#include "model/KeypadProfile.h"

#include <QAbstractButton>
#include <QImage>
#include <QPainterPath>

#include <optional>

class QMimeData;

namespace vostrel {

class EditorKey final : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Look
    {
        empty,
        // The picture fills the square, the title at the bottom.
        picture,
        // The symbol (or a picture) above the title.
        symbol,
    };

    // Sizes that follow from the side of the square.
    struct Metrics
    {
        qreal cornerRadius = 0;
        qreal titleSize = 0;
        qreal badgeSize = 0;
        qreal symbolFrame = 0;
        qreal pictureFrame = 0;
        qreal iconSpacing = 0;
        qreal badgeMargin = 0;
        qreal pictureTitleBottom = 0;

        static Metrics forSide(qreal side);
    };

    // Titles padded this much on the left and right.
    static constexpr qreal titlePadding = 6;
    // A title may shrink to this share of its size before it is cut short.
    static constexpr qreal titleMinimumScale = 0.7;

    explicit EditorKey(const KeyPictureStore& pictures, QWidget* parent = nullptr);

    // The key in the slot, or none for an empty slot. The picture of its icon
    // is looked up when the icon changes, and again at every change of the key
    // while it has none (an app installed since then shows its icon).
    void setButton(const std::optional<KeypadButton>& button);
    const std::optional<KeypadButton>& button() const { return m_button; }

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setDropTarget(bool target);
    bool isDropTarget() const { return m_dropTarget; }
    // The back key of a folder page: dimmed, and it takes no click or drag,
    // so a click on it is a click on the grid.
    void setInert(bool inert);
    bool isInert() const { return m_inert; }

    Look look() const;
    // The symbol the symbol look draws when no picture stands in for it.
    QString symbolName() const;
    // The badge symbols in the top-left corner, in order.
    QStringList badges() const;
    // The rounded square in this widget's coordinates.
    QPainterPath keyShape() const;

    // What dragging `button` carries: its identifier as plain text.
    static QMimeData* dragData(const KeypadButton& button);

    QSize sizeHint() const override;

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void updateAccessibleName();
    void paintEmpty(QPainter& painter, const QPainterPath& shape) const;
    void paintPicture(QPainter& painter, const QPainterPath& shape, const Metrics& m) const;
    void paintSymbol(QPainter& painter, const QPainterPath& shape, const Metrics& m) const;
    void paintBadges(QPainter& painter, const Metrics& m) const;
    void paintTitle(QPainter& painter, const QRectF& box, const Metrics& m, bool mayShrink,
                    Qt::Alignment vertical) const;
    void startDrag();

    const KeyPictureStore& m_pictures;
    std::optional<KeypadButton> m_button;
    QImage m_picture;
    bool m_selected = false;
    bool m_dropTarget = false;
    bool m_inert = false;
    QPoint m_pressPosition;
};

} // namespace vostrel
