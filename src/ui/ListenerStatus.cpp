/*
 * Draws the listener's state in a fixed 16-pixel square and keeps its tooltip and accessible name
 * in step with it. setState, showEvent and hideEvent all call updateSpinner, so the timer runs
 * only while the state is starting and the widget is visible. Each tick advances the angle and
 * repaints.
 */
#include "ui/ListenerStatus.h"

#include "ui/SymbolIcons.h"
#include "ui/TextStyle.h"

#include <QPainter>

namespace vostrel {

ListenerStatus::ListenerStatus(QWidget* parent) : QWidget(parent)
{
    setFixedSize(side, side);
    // Every 80 ms the leading spoke moves one of twelve places (30 degrees), so a full turn takes
    // 960 ms.
    m_spin.setInterval(80);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    // The widget is not shown yet, so this sets the tooltip and name but leaves the timer stopped.
    setState(KeypadServer::ListenerState::starting());
}

QColor ListenerStatus::readyColor()
{
    return QColor(0x34, 0xc7, 0x59);
}

void ListenerStatus::setState(const KeypadServer::ListenerState& state)
{
    m_state = state;
    switch (state.phase) {
    case KeypadServer::ListenerState::Phase::starting:
        setToolTip(QString());
        setAccessibleName(tr("Starting"));
        break;
    case KeypadServer::ListenerState::Phase::running:
        setToolTip(tr("Ready"));
        setAccessibleName(tr("Ready"));
        break;
    case KeypadServer::ListenerState::Phase::failed:
        setToolTip(state.failure);
        setAccessibleName(state.failure);
        break;
    }
    updateSpinner();
    update();
}

void ListenerStatus::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateSpinner();
}

void ListenerStatus::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateSpinner();
}

void ListenerStatus::updateSpinner()
{
    const bool spin = m_state.phase == KeypadServer::ListenerState::Phase::starting && isVisible();
    // Calling start on a running timer would restart its interval, so the timer is only started
    // when idle.
    if (spin && !m_spin.isActive())
        m_spin.start();
    else if (!spin)
        m_spin.stop();
}

void ListenerStatus::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    switch (m_state.phase) {
    case KeypadServer::ListenerState::Phase::starting: {
        // Twelve spokes, the one at the turning angle darkest.
        const QColor base = palette().color(QPalette::WindowText);
        painter.translate(box.center());
        for (int i = 0; i < 12; ++i) {
            // Spokes behind the leading one fade out.
            const int behind = (m_angle / 30 - i + 12) % 12;
            QColor spoke = base;
            spoke.setAlphaF(1.0 - 0.8 * behind / 11.0);
            painter.save();
            painter.rotate(i * 30);
            painter.setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
            painter.restore();
        }
        break;
    }
    case KeypadServer::ListenerState::Phase::running: {
        QRectF dot(0, 0, dotSide, dotSide);
        dot.moveCenter(box.center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(readyColor());
        painter.drawEllipse(dot);
        break;
    }
    case KeypadServer::ListenerState::Phase::failed:
        // The glyph is rendered at the device pixel ratio so it stays sharp on high-density
        // screens.
        painter.drawPixmap(rect(),
                           SymbolIcons::glyph(QStringLiteral("exclamationmark.triangle.fill"), side,
                                              noticeColor(), devicePixelRatioF()));
        break;
    }
}

} // namespace vostrel
