/*
 * Draws one slot of the key grid and turns a press-and-move on a key into a drag. setButton keeps
 * the picture of the key's icon, and look() picks one of three painters from the key and that
 * picture. paintEvent runs that painter, then the badges, then the outline for selection, drop
 * target or focus, so the outline lies over everything else. Every size comes from
 * Metrics::forSide of the square's side, so the key scales with the widget. keyShape, the largest
 * square centred in the widget, serves both painting and hit testing.
 */
#include "ui/EditorKey.h"

#include "ui/SymbolIcons.h"

#include <QApplication>
#include <QDrag>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace vostrel {

namespace {

// A key without a colour of its own.
const QColor plainKeyColor = QColor::fromRgbF(0.2f, 0.2f, 0.2f);

QColor white(qreal opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

QColor keyColor(const KeypadButton& button)
{
    if (!button.tint)
        return plainKeyColor;
    return QColor::fromRgbF(float(button.tint->red), float(button.tint->green),
                            float(button.tint->blue));
}

// The key's shape shrunk by half a line, so a stroke of that width lies inside it.
QPainterPath insetShape(const QRectF& box, qreal cornerRadius, qreal lineWidth)
{
    // Example: a 3-wide line on a 100 square with radius 20 gives a path from 1.5 to 98.5 with
    // radius 18.5, so the outer edge of the stroke meets the square's edge.
    const qreal inset = lineWidth / 2;
    QPainterPath path;
    path.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                        cornerRadius - inset);
    return path;
}

QFont titleFont(const QFont& base, qreal size)
{
    QFont font = base;
    // Rounded and kept at 1 or more, since QFont takes no pixel size below 1.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

// For a side of 100: corner 20, title 10, badge 9, symbol frame 40, picture frame 50, spacing 5,
// badge margin 7. Title and badge never go below 9, so at a side of 60 the title is 9 and not 6.
EditorKey::Metrics EditorKey::Metrics::forSide(qreal side)
{
    Metrics m;
    m.cornerRadius = side * 0.2;
    m.titleSize = qMax(side * 0.1, 9.0);
    m.badgeSize = qMax(side * 0.09, 9.0);
    m.symbolFrame = side * 0.4;
    m.pictureFrame = side * 0.5;
    m.iconSpacing = side * 0.05;
    m.badgeMargin = side * 0.07;
    m.pictureTitleBottom = side * 0.07;
    return m;
}

EditorKey::EditorKey(const KeyPictureStore& pictures, QWidget* parent)
    : QAbstractButton(parent), m_pictures(pictures)
{
    // Reached with Tab only, so a mouse click does not give the key focus or its focus ring.
    setFocusPolicy(Qt::TabFocus);
    updateAccessibleName();
}

void EditorKey::setButton(const std::optional<KeypadButton>& button)
{
    // Compares the whole key, so setting the same key again neither repaints nor looks up the
    // picture.
    if (m_button == button)
        return;
    // Counts as changed when either key is missing or the two icon IDs differ.
    const bool iconChanged = !m_button || !button || m_button->iconID != button->iconID;
    m_button = button;
    if (iconChanged || m_picture.isNull()) {
        m_picture =
            button && button->iconID ? m_pictures.iconImageForID(*button->iconID) : QImage();
    }
    updateAccessibleName();
    update();
}

void EditorKey::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void EditorKey::setDropTarget(bool target)
{
    if (m_dropTarget == target)
        return;
    m_dropTarget = target;
    update();
}

void EditorKey::setInert(bool inert)
{
    if (m_inert == inert)
        return;
    m_inert = inert;
    // Inert keys also leave the Tab chain, matching hitButton, which refuses them every press.
    setFocusPolicy(inert ? Qt::NoFocus : Qt::TabFocus);
    update();
}

EditorKey::Look EditorKey::look() const
{
    if (!m_button)
        return Look::empty;
    // A key that asks to be filled but has no loaded picture falls back to the symbol look.
    if (m_button->fillsKey == true && !m_picture.isNull())
        return Look::picture;
    return Look::symbol;
}

QString EditorKey::symbolName() const
{
    if (!m_button)
        return QStringLiteral("plus");
    // An empty name would draw nothing: it counts as none.
    if (m_button->symbolName && !m_button->symbolName->trimmed().isEmpty())
        return *m_button->symbolName;
    // Live content shows its fixed symbol, ahead of the action's default symbol.
    if (m_button->live) {
        switch (*m_button->live) {
        case LiveContent::nowPlaying:
            return QStringLiteral("music.note");
        case LiveContent::volume:
            return QStringLiteral("speaker.wave.2.fill");
        case LiveContent::clock:
            return QStringLiteral("clock.fill");
        }
    }
    return m_button->action.defaultSymbolName();
}

QStringList EditorKey::badges() const
{
    QStringList out;
    // Long-press comes first, so it is the leftmost badge when both apply.
    if (m_button && m_button->longPressAction)
        out << QStringLiteral("hand.tap.fill");
    if (m_button && m_button->toggledFace)
        out << QStringLiteral("switch.2");
    return out;
}

QPainterPath EditorKey::keyShape() const
{
    // A 120 x 100 widget gives a 100 square centred from x 10 to 110.
    const qreal side = qMin(width(), height());
    QRectF box(0, 0, side, side);
    box.moveCenter(QRectF(rect()).center());
    QPainterPath path;
    const qreal radius = Metrics::forSide(side).cornerRadius;
    path.addRoundedRect(box, radius, radius);
    return path;
}

QMimeData* EditorKey::dragData(const KeypadButton& button)
{
    // The caller owns the result; startDrag hands it to QDrag, which takes ownership.
    auto* data = new QMimeData;
    data->setText(button.id.toString(QUuid::WithoutBraces).toUpper());
    return data;
}

QSize EditorKey::sizeHint() const
{
    return {100, 100};
}

bool EditorKey::hitButton(const QPoint& pos) const
{
    // Tests the centre of the pixel rather than its corner, so pixels along every edge of the
    // square are judged alike.
    return !m_inert && keyShape().contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void EditorKey::updateAccessibleName()
{
    // An untitled key is read out by its symbol name.
    if (!m_button)
        setAccessibleName(tr("Empty Slot"));
    else
        setAccessibleName(m_button->title.isEmpty() ? symbolName() : m_button->title);
}

void EditorKey::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal side = qMin(width(), height());
    // A widget with no area paints nothing.
    if (side <= 0)
        return;
    const Metrics m = Metrics::forSide(side);
    const QPainterPath shape = keyShape();
    // Half opacity applies to everything painted below, badges and outline included.
    if (m_inert)
        painter.setOpacity(0.5);

    switch (look()) {
    case Look::empty:
        paintEmpty(painter, shape);
        break;
    case Look::picture:
        paintPicture(painter, shape, m);
        break;
    case Look::symbol:
        paintSymbol(painter, shape, m);
        break;
    }
    paintBadges(painter, m);

    const QRectF box = shape.boundingRect();
    const QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
    // Selection and drop target share the 3-wide accent ring; the thinner, fainter focus ring
    // shows only when neither applies.
    if (m_selected || m_dropTarget) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(accent, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(insetShape(box, m.cornerRadius, 3));
    } else if (hasFocus()) {
        QColor ring = accent;
        ring.setAlphaF(0.6f);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ring, 2));
        painter.drawPath(insetShape(box, m.cornerRadius, 2));
    }
}

void EditorKey::paintEmpty(QPainter& painter, const QPainterPath& shape) const
{
    const QRectF box = shape.boundingRect();
    // Metrics are rebuilt here from the box, since this painter is not given them.
    const Metrics m = Metrics::forSide(box.width());
    QPen pen(white(0.15), 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt counts dashes in line widths: 5 points on, 4 off.
    pen.setDashPattern({5 / 1.5, 4 / 1.5});
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(insetShape(box, m.cornerRadius, 1.5));

    // At most 16, and half the box below a side of 32: a 20 box gives a 10 plus; a box under 2
    // gives 0 and no plus.
    const int plus = qMin(16, int(box.width() / 2));
    if (plus <= 0)
        return;
    const QPixmap glyph =
        SymbolIcons::glyph(QStringLiteral("plus"), plus, white(0.25), devicePixelRatioF());
    QRectF target(0, 0, plus, plus);
    target.moveCenter(box.center());
    painter.drawPixmap(target, glyph, QRectF(glyph.rect()));
}

void EditorKey::paintPicture(QPainter& painter, const QPainterPath& shape, const Metrics& m) const
{
    const QRectF box = shape.boundingRect();
    painter.fillPath(shape, keyColor(*m_button));

    painter.save();
    painter.setClipPath(shape);
    // Cover the whole square and crop what stands out.
    QSizeF covered = m_picture.size();
    covered.scale(box.size(), Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF(), covered);
    target.moveCenter(box.center());
    painter.drawImage(target, m_picture);

    // Runs from the middle down to the bottom, clear to 70% black, so the white title stays
    // readable over any picture.
    QLinearGradient shade(QPointF(box.center().x(), box.center().y()),
                          QPointF(box.center().x(), box.bottom()));
    shade.setColorAt(0, Qt::transparent);
    shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.7f));
    painter.fillRect(box, shade);
    // Restored before the title so the title is not clipped or shaded.
    painter.restore();

    const qreal lineHeight = QFontMetricsF(titleFont(font(), m.titleSize)).height();
    const QRectF line(box.left(), box.bottom() - m.pictureTitleBottom - lineHeight, box.width(),
                      lineHeight);
    // No shrinking here: a long title is only cut short.
    paintTitle(painter, line, m, false, Qt::AlignBottom);
}

void EditorKey::paintSymbol(QPainter& painter, const QPainterPath& shape, const Metrics& m) const
{
    const QRectF box = shape.boundingRect();
    painter.fillPath(shape, keyColor(*m_button));

    // A picture that does not fill the key gets the larger frame.
    const bool hasPicture = !m_picture.isNull();
    const qreal frame = hasPicture ? m.pictureFrame : m.symbolFrame;
    const bool hasTitle = !m_button->title.isEmpty();
    const qreal lineHeight = hasTitle ? QFontMetricsF(titleFont(font(), m.titleSize)).height() : 0;
    const qreal total = frame + (hasTitle ? m.iconSpacing + lineHeight : 0);
    // Frame, spacing and title line are centred as one block: with side 100, no picture and a
    // 13-high title line, the block is 40 + 5 + 13 = 58 high and starts 21 below the top.
    const qreal top = box.top() + (box.height() - total) / 2;

    QRectF frameBox(0, 0, frame, frame);
    frameBox.moveTopLeft(QPointF(box.center().x() - frame / 2, top));
    if (hasPicture) {
        QSizeF fitted = m_picture.size();
        fitted.scale(frameBox.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(frameBox.center());
        painter.drawImage(target, m_picture);
    } else if (frame >= 1) {
        const QPixmap glyph =
            SymbolIcons::glyph(symbolName(), qRound(frame), Qt::white, devicePixelRatioF());
        painter.drawPixmap(frameBox, glyph, QRectF(glyph.rect()));
    }

    if (hasTitle) {
        const QRectF line(box.left(), frameBox.bottom() + m.iconSpacing, box.width(), lineHeight);
        paintTitle(painter, line, m, true, Qt::AlignVCenter);
    }
}

void EditorKey::paintTitle(QPainter& painter, const QRectF& box, const Metrics& m, bool mayShrink,
                           Qt::Alignment vertical) const
{
    const QString& title = m_button->title;
    if (title.isEmpty())
        return;
    const QFont font = titleFont(this->font(), m.titleSize);
    const QFontMetricsF metrics(font);
    const qreal available = box.width() - 2 * titlePadding;
    if (available <= 0)
        return;
    const qreal natural = metrics.horizontalAdvance(title);
    // Example: with 88 free and a title 110 wide the scale is 0.8; at 200 wide it stops at 0.7 and
    // the rest is elided.
    const qreal scale =
        mayShrink && natural > available ? qMax(titleMinimumScale, available / natural) : 1.0;

    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Scaling about the box centre shrinks the text in place; dividing the width and height by the
    // scale makes the line fill the box exactly once scaled.
    painter.translate(box.center());
    painter.scale(scale, scale);
    // In unscaled units, so at 0.7 the text is elided at 88 / 0.7, about 126.
    const qreal width = available / scale;
    const QString shown = metrics.elidedText(title, Qt::ElideRight, width);
    const QRectF line(-width / 2, -box.height() / (2 * scale), width, box.height() / scale);
    painter.drawText(line, Qt::AlignHCenter | vertical | Qt::TextSingleLine, shown);
    painter.restore();
}

void EditorKey::paintBadges(QPainter& painter, const Metrics& m) const
{
    const QStringList names = badges();
    if (names.isEmpty())
        return;
    const QRectF box = keyShape().boundingRect();
    const int size = qRound(m.badgeSize);
    qreal x = box.left() + m.badgeMargin;
    for (const QString& name : names) {
        const QPixmap glyph = SymbolIcons::glyph(name, size, white(0.6), devicePixelRatioF());
        painter.drawPixmap(QRectF(x, box.top() + m.badgeMargin, size, size), glyph,
                           QRectF(glyph.rect()));
        // Badges run left to right, 3 apart.
        x += size + 3;
    }
}

void EditorKey::mousePressEvent(QMouseEvent* event)
{
    // Kept for the drag threshold and as the hot spot of the drag image.
    m_pressPosition = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
}

void EditorKey::mouseMoveEvent(QMouseEvent* event)
{
    // Only a filled slot, with the left button held and moved at least the start-drag distance
    // (Manhattan length), starts a drag.
    if (isDown() && m_button && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPosition).manhattanLength() >=
            QApplication::startDragDistance()) {
        // Leaving the pressed state first means the release after the drag is not taken as a
        // click.
        setDown(false);
        startDrag();
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
}

void EditorKey::startDrag()
{
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData(*m_button));
    const bool wasSelected = m_selected;
    // Cleared during the grab so the drag image has no selection outline, then set back as it was.
    m_selected = false;
    QPixmap picture = grab();
    m_selected = wasSelected;
    drag->setPixmap(picture);
    // The image stays under the cursor at the point where the key was pressed.
    drag->setHotSpot(m_pressPosition);
    // Moving a key is the grid's own business: the drag only ever offers a copy,
    // so no receiver is asked to take anything away from here.
    drag->exec(Qt::CopyAction);
}

} // namespace vostrel
