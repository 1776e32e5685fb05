#pragma once

// The window the tray panel is shown in: a popup under the tray icon that
// closes when another window takes the focus or the user presses Escape, or, on a desktop
// without a tray, an ordinary window titled "Vostrel" that closing only
// minimizes, so the program stays in reach. Its size follows the panel's
// content.

#include <QElapsedTimer>
#include <QWidget>

namespace vostrel {

class MenuBarContent;

class PanelWindow final : public QWidget
{
    Q_OBJECT

public:
    enum class Style
    {
        popup,
        window,
    };

    // Space between the tray icon and the popup.
    static constexpr int gap = 4;

    // Shows `content`, which it takes over.
    PanelWindow(MenuBarContent* content, Style style);

    Style style() const { return m_style; }
    MenuBarContent* content() const { return m_content; }

    // Opens the popup next to `anchor`, the tray icon's rectangle on the
    // screen (empty when the tray does not say: the pointer's position).
    void popUp(const QRect& anchor);

    // Where a popup of `size` goes for an icon at `anchor` on a screen whose
    // free area is `screen`: under the icon when it is in the upper half of
    // the screen, else above it; centred on the icon, kept on the screen.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& screen);

    // The popup closed because another window took the focus a moment ago:
    // a click on the tray icon that closed it should not open it again.
    bool closedMomentsAgo() const;
    static constexpr qint64 reopenGuardMs = 400;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitContent();

    Style m_style;
    MenuBarContent* m_content = nullptr;
    // The popup had the focus since it was last opened.
    bool m_wasActive = false;
    QElapsedTimer m_closedByFocus;
};

} // namespace vostrel
