#include "ui/PanelWindow.h"

#include "ui/MenuBarContent.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace vostrel {

namespace {

// A frameless window of its own rather than a Qt popup: screen readers reach
// it like any window, and it closes as soon as another window takes the focus.
constexpr Qt::WindowFlags popupFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

} // namespace

PanelWindow::PanelWindow(MenuBarContent* content, Style style)
    : QWidget(nullptr, style == Style::popup ? popupFlags : Qt::Window), m_style(style),
      m_content(content)
{
    setObjectName(QStringLiteral("panel"));
    setWindowTitle(tr("Vostrel"));
    setAccessibleName(tr("Vostrel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    if (style == Style::popup) {
        // The popup's edge, where the window system draws none.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("vostrel--PanelWindow { border: 1px solid palette(mid); }"));
        layout->setContentsMargins(1, 1, 1, 1);
    }
    connect(content, &MenuBarContent::contentChanged, this, &PanelWindow::fitContent);
    fitContent();
}

void PanelWindow::fitContent()
{
    layout()->activate();
    const QMargins margins = layout()->contentsMargins();
    const int width = MenuBarContent::panelWidth + margins.left() + margins.right();
    const int height = m_content->heightForWidth(MenuBarContent::panelWidth);
    setFixedSize(width, qMax(height, m_content->minimumSizeHint().height()) + margins.top() +
                            margins.bottom());
}

QPoint PanelWindow::placement(const QRect& anchor, const QSize& size, const QRect& screen)
{
    const bool below = anchor.center().y() < screen.center().y();
    int y = below ? anchor.bottom() + 1 + gap : anchor.top() - gap - size.height();
    int x = anchor.center().x() - size.width() / 2;
    x = qBound(screen.left() + gap, x,
               qMax(screen.left() + gap, screen.right() + 1 - gap - size.width()));
    y = qBound(screen.top(), y, qMax(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

void PanelWindow::popUp(const QRect& anchor)
{
    const QRect at = anchor.isEmpty() ? QRect(QCursor::pos(), QSize(1, 1)) : anchor;
    QScreen* screen = QGuiApplication::screenAt(at.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    fitContent();
    if (screen)
        move(placement(at, size(), screen->availableGeometry()));
    m_wasActive = false;
    show();
    raise();
    activateWindow();
}

void PanelWindow::closeEvent(QCloseEvent* event)
{
    if (m_style == Style::window) {
        // Without a tray this window is the only way back: it stays in the
        // task bar.
        event->ignore();
        showMinimized();
        return;
    }
    QWidget::closeEvent(event);
}

void PanelWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (m_style != Style::popup || event->type() != QEvent::ActivationChange)
        return;
    // Clicking elsewhere closes the popup, as a menu would close.
    if (isActiveWindow())
        m_wasActive = true;
    else if (std::exchange(m_wasActive, false)) {
        hide();
        m_closedByFocus.start();
    }
}

bool PanelWindow::closedMomentsAgo() const
{
    return m_closedByFocus.isValid() && m_closedByFocus.elapsed() < reopenGuardMs;
}

void PanelWindow::keyPressEvent(QKeyEvent* event)
{
    if (m_style == Style::popup && event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vostrel
