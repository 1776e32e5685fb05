#pragma once

// Key presses and typed text through the X server's XTEST extension, so they
// reach the focused window as if typed on the keyboard.
//
// Hotkeys press the modifier keys (command as Control, control as Super,
// option as Alt, shift as Shift), then the key, then release them in reverse
// order; the key is the one in the same place as the stored macOS key code.
// Text is typed in slices of at most sliceLength UTF-16 units, never cutting
// a surrogate pair, each character with the key (and Shift when needed) that
// types it in the active layout; a character the layout lacks is typed by
// giving an unused key code that character for a moment. Such key codes get
// their empty mapping back once typing has paused for restoreDelay, so the
// receiving app has read the events by then. Media keys are XF86AudioPlay,
// XF86AudioNext and XF86AudioPrev.
//
// No X connection is opened without a display name or $DISPLAY; a connection
// that breaks is opened again at the next call.

#include "platform/InputEvents.h"

#include <chrono>
#include <memory>

namespace vostrel {

class XTestInputEvents final : public InputEvents
{
public:
    static constexpr qsizetype sliceLength = 20;
    static constexpr std::chrono::milliseconds restoreDelay = std::chrono::seconds(2);

    // The display `displayName`, $DISPLAY when empty.
    explicit XTestInputEvents(const QString& displayName = {});
    ~XTestInputEvents() override;

    // True when an X server with XTEST answers.
    bool canPost() override;
    // X has nothing to grant: logs, once, that an X server with XTEST is needed.
    void requestAccess() override;
    void postKeyStroke(quint16 keyCode, qint64 modifiers) override;
    void typeUnicodeText(const QString& text) override;
    void postMediaKey(int key) override;

    // The slices text is typed in.
    static QList<QStringView> slices(const QString& text);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace vostrel
