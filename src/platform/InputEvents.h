#pragma once

// Key presses and typed text sent to the desktop as if they came from the
// keyboard, so the app in front receives them. Posting needs the desktop's
// permission; callers ask canPost() first. None of the posting calls fails
// loudly: an event that cannot be made is skipped.

#include <QString>

namespace vostrel {

class InputEvents
{
public:
    // Modifier bits as hotkeys store them. On Linux: command is Control,
    // control is Super, option is Alt; function has no key.
    static constexpr qint64 command = 1;
    static constexpr qint64 shift = 2;
    static constexpr qint64 option = 4;
    static constexpr qint64 control = 8;
    static constexpr qint64 function = 16;

    // The media keys.
    static constexpr int playPauseKey = 16;
    static constexpr int nextTrackKey = 17;
    static constexpr int previousTrackKey = 18;

    virtual ~InputEvents() = default;

    // Whether events can be posted now. Asked afresh each time.
    virtual bool canPost() = 0;
    // Asks the desktop for the permission to post events, where it has such
    // a thing; the answer arrives through later calls of canPost().
    virtual void requestAccess() = 0;

    // One press and release of the key with this virtual key code (macOS
    // numbering, as hotkeys store it), with the modifiers held around it.
    virtual void postKeyStroke(quint16 keyCode, qint64 modifiers) = 0;
    // The text, typed character by character, also characters the keyboard
    // layout lacks.
    virtual void typeUnicodeText(const QString& text) = 0;
    // One press and release of a media key (playPauseKey, ...).
    virtual void postMediaKey(int key) = 0;

    // The events of the user's session, shared by the whole program.
    static InputEvents& system();
};

} // namespace vostrel
