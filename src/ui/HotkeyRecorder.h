#pragma once

// Records a keyboard shortcut for a hotkey action. The button shows the
// shortcut; a click starts recording ("Press keys…") and the next key pressed
// in the program, with the modifiers held, becomes the new shortcut. While
// recording, every key press and release is taken by the recorder and reaches
// neither the window's shortcuts nor a text field; a press of a modifier
// alone is ignored and the recorder goes on waiting. A second click, or the
// recorder going out of sight, stops recording without a change.
//
// Hotkeys keep macOS virtual key codes and modifier bits, so that a device
// and this computer agree on them: the key is read from the key's place on
// the keyboard (its scan code), and Control, Super, Alt and Shift are stored
// as command, control, option and shift, the way the input events post them
// back.

#include "model/KeypadAction.h"

#include <QPushButton>

#include <optional>

class QKeyEvent;

namespace vostrel {

class HotkeyRecorder final : public QPushButton
{
    Q_OBJECT

public:
    explicit HotkeyRecorder(QWidget* parent = nullptr);
    ~HotkeyRecorder() override;

    // The shortcut shown while not recording.
    void setHotkey(const KeypadHotkey& hotkey);
    const KeypadHotkey& hotkey() const { return m_hotkey; }

    bool isRecording() const { return m_recording; }
    void startRecording();
    void stopRecording();

    // The shortcut a key press stands for; nothing for a modifier key alone
    // and for a key without a place on the keyboard the hotkeys know.
    static std::optional<KeypadHotkey> hotkeyForEvent(const QKeyEvent& event);
    // The virtual key code of the pressed key: from its scan code, else from
    // the key Qt names for the keys every layout has.
    static std::optional<quint16> keyCodeForEvent(const QKeyEvent& event);
    // The modifier bits of the event.
    static KeypadHotkey::Modifiers modifiersForEvent(const QKeyEvent& event);
    // The name shown after the modifier glyphs: a symbol for the special
    // keys, else the key's character without modifiers in upper case, "?"
    // when it has none.
    static QString keyName(quint16 keyCode, const QString& characters);
    // The key's character as typed without modifiers, where the event tells.
    static QString charactersIgnoringModifiers(const QKeyEvent& event);

Q_SIGNALS:
    // Once per recording.
    void recorded(const vostrel::KeypadHotkey& hotkey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateText();

    KeypadHotkey m_hotkey;
    bool m_recording = false;
    // The scan code of the recorded key, whose release is taken too.
    std::optional<quint32> m_pendingRelease;
};

} // namespace vostrel
