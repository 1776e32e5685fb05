/*
 * Turns one key press into a KeypadHotkey of macOS key code, modifier set and display text,
 * catching keys through an application-wide event filter. A click toggles recording, and
 * startRecording installs the filter. On the first usable press the filter stores that key's scan
 * code in m_pendingRelease, stops recording and emits recorded(). The filter stays installed so
 * the matching release is swallowed too. It is removed on that release, on the next other press,
 * by stopRecording when nothing is pending, or in the destructor.
 */
#include "ui/HotkeyRecorder.h"

#include "platform/linux/MacKeyCodes.h"

#include <QApplication>
#include <QKeyEvent>

#include <linux/input-event-codes.h>

namespace vostrel {

namespace {

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
    case Qt::Key_Direction_L:
    case Qt::Key_Direction_R:
        return true;
    default:
        return false;
    }
}

// The macOS codes of the modifier keys themselves (command, shift, caps
// lock, option, control and their right-hand twins, fn).
bool isModifierKeyCode(quint16 code)
{
    return code >= 54 && code <= 63;
}

// The keys every layout has in the same place, for events without a scan
// code: Qt's key -> evdev code.
std::optional<quint32> evdevForKey(int key)
{
    // Only the keys listed here can be recorded from an event without a scan code; any other such
    // key yields no code.
    static const QHash<int, quint32> keys = {
        {Qt::Key_Return, KEY_ENTER},  {Qt::Key_Enter, KEY_ENTER},
        {Qt::Key_Tab, KEY_TAB},       {Qt::Key_Backtab, KEY_TAB},
        {Qt::Key_Space, KEY_SPACE},   {Qt::Key_Backspace, KEY_BACKSPACE},
        {Qt::Key_Escape, KEY_ESC},    {Qt::Key_Delete, KEY_DELETE},
        {Qt::Key_Left, KEY_LEFT},     {Qt::Key_Right, KEY_RIGHT},
        {Qt::Key_Up, KEY_UP},         {Qt::Key_Down, KEY_DOWN},
        {Qt::Key_Home, KEY_HOME},     {Qt::Key_End, KEY_END},
        {Qt::Key_PageUp, KEY_PAGEUP}, {Qt::Key_PageDown, KEY_PAGEDOWN},
        {Qt::Key_F1, KEY_F1},         {Qt::Key_F2, KEY_F2},
        {Qt::Key_F3, KEY_F3},         {Qt::Key_F4, KEY_F4},
        {Qt::Key_F5, KEY_F5},         {Qt::Key_F6, KEY_F6},
        {Qt::Key_F7, KEY_F7},         {Qt::Key_F8, KEY_F8},
        {Qt::Key_F9, KEY_F9},         {Qt::Key_F10, KEY_F10},
        {Qt::Key_F11, KEY_F11},       {Qt::Key_F12, KEY_F12},
        {Qt::Key_A, KEY_A},           {Qt::Key_B, KEY_B},
        {Qt::Key_C, KEY_C},           {Qt::Key_D, KEY_D},
        {Qt::Key_E, KEY_E},           {Qt::Key_F, KEY_F},
        {Qt::Key_G, KEY_G},           {Qt::Key_H, KEY_H},
        {Qt::Key_I, KEY_I},           {Qt::Key_J, KEY_J},
        {Qt::Key_K, KEY_K},           {Qt::Key_L, KEY_L},
        {Qt::Key_M, KEY_M},           {Qt::Key_N, KEY_N},
        {Qt::Key_O, KEY_O},           {Qt::Key_P, KEY_P},
        {Qt::Key_Q, KEY_Q},           {Qt::Key_R, KEY_R},
        {Qt::Key_S, KEY_S},           {Qt::Key_T, KEY_T},
        {Qt::Key_U, KEY_U},           {Qt::Key_V, KEY_V},
        {Qt::Key_W, KEY_W},           {Qt::Key_X, KEY_X},
        {Qt::Key_Y, KEY_Y},           {Qt::Key_Z, KEY_Z},
        {Qt::Key_0, KEY_0},           {Qt::Key_1, KEY_1},
        {Qt::Key_2, KEY_2},           {Qt::Key_3, KEY_3},
        {Qt::Key_4, KEY_4},           {Qt::Key_5, KEY_5},
        {Qt::Key_6, KEY_6},           {Qt::Key_7, KEY_7},
        {Qt::Key_8, KEY_8},           {Qt::Key_9, KEY_9},
    };
    const auto it = keys.constFind(key);
    if (it == keys.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

HotkeyRecorder::HotkeyRecorder(QWidget* parent) : QPushButton(parent)
{
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setMinimumWidth(90);
    setAccessibleName(tr("Shortcut"));
    // A click that stops a recording records nothing, and the hotkey stays as it was.
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_recording)
            stopRecording();
        else
            startRecording();
    });
    updateText();
}

HotkeyRecorder::~HotkeyRecorder()
{
    // Removing a filter that is not installed does nothing, so this runs whether or not a release
    // is pending.
    qApp->removeEventFilter(this);
}

void HotkeyRecorder::setHotkey(const KeypadHotkey& hotkey)
{
    if (m_hotkey == hotkey)
        return;
    m_hotkey = hotkey;
    updateText();
}

void HotkeyRecorder::startRecording()
{
    // A repeated start installs no second filter.
    if (m_recording)
        return;
    m_recording = true;
    qApp->installEventFilter(this);
    updateText();
}

void HotkeyRecorder::stopRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    // With a release still pending, the filter stays until that release or the next press arrives.
    if (!m_pendingRelease)
        qApp->removeEventFilter(this);
    updateText();
}

void HotkeyRecorder::hideEvent(QHideEvent* event)
{
    QPushButton::hideEvent(event);
    // Hiding ends a recording without emitting recorded().
    stopRecording();
}

void HotkeyRecorder::updateText()
{
    const QString text = m_recording ? tr("Press keys…") : m_hotkey.display;
    setText(text);
    setAccessibleDescription(m_recording ? tr("Recording a shortcut") : text);
}

bool HotkeyRecorder::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Every other event passes through the base filter untouched.
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QPushButton::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);

    if (!m_recording) {
        // Only the release of the key just recorded is still ours.
        if (type == QEvent::KeyRelease && m_pendingRelease &&
            key->nativeScanCode() == *m_pendingRelease) {
            m_pendingRelease.reset();
            qApp->removeEventFilter(this);
            return true;
        }
        // Any new press ends the wait for the old release, and the press itself goes on to its
        // target.
        if (type == QEvent::KeyPress) {
            m_pendingRelease.reset();
            qApp->removeEventFilter(this);
        }
        return false;
    }

    if (type == QEvent::ShortcutOverride) {
        // Accepted: no shortcut of the window fires, the press comes to us.
        event->accept();
        return true;
    }
    // Releases and auto-repeats during recording are swallowed without recording anything.
    if (type == QEvent::KeyRelease || key->isAutoRepeat())
        return true;

    const std::optional<KeypadHotkey> hotkey = hotkeyForEvent(*key);
    // A modifier alone or a key with no known code is swallowed, and recording goes on.
    if (!hotkey)
        return true;
    // Set before stopRecording, so the filter is kept for the release of this key.
    m_pendingRelease = key->nativeScanCode();
    stopRecording();
    Q_EMIT recorded(*hotkey);
    return true;
}

std::optional<quint16> HotkeyRecorder::keyCodeForEvent(const QKeyEvent& event)
{
    const quint32 scanCode = event.nativeScanCode();
    // A scan code at or above the offset is read as an XKB keycode and shifted down to the evdev
    // code that macKeyCode takes.
    if (scanCode >= MacKeyCodes::xkbKeycodeOffset) {
        if (const std::optional<quint16> code =
                MacKeyCodes::macKeyCode(scanCode - MacKeyCodes::xkbKeycodeOffset))
            return code;
    }
    // Only a zero scan code falls back to the Qt key through evdevForKey; a nonzero code that maps
    // to nothing gives no code.
    if (scanCode == 0) {
        if (const std::optional<quint32> evdev = evdevForKey(event.key()))
            return MacKeyCodes::macKeyCode(*evdev);
    }
    return std::nullopt;
}

KeypadHotkey::Modifiers HotkeyRecorder::modifiersForEvent(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers held = event.modifiers();
    // Each Qt flag maps to one bit independently; KeypadModifier and any other flags are dropped.
    KeypadHotkey::Modifiers modifiers;
    if (held & Qt::ControlModifier)
        modifiers.insert(KeypadHotkey::Modifiers::command);
    if (held & Qt::ShiftModifier)
        modifiers.insert(KeypadHotkey::Modifiers::shift);
    if (held & Qt::AltModifier)
        modifiers.insert(KeypadHotkey::Modifiers::option);
    if (held & Qt::MetaModifier)
        modifiers.insert(KeypadHotkey::Modifiers::control);
    return modifiers;
}

QString HotkeyRecorder::charactersIgnoringModifiers(const QKeyEvent& event)
{
    // With no modifier but Shift, the text is what the key types; Shift is
    // undone by lower-casing (upper case follows anyway).
    const QString text = event.text();
    // E.g. Shift+A types "A", which is printable with only Shift held, so the result is "a".
    const bool printable = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(),
                                                          [](QChar c) { return c.isPrint(); });
    // Keypad is masked out as well, so keypad digits still count as typed text.
    const Qt::KeyboardModifiers others =
        event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (printable && others == Qt::NoModifier)
        return text.toLower();
    // Otherwise the key Qt names, where it is a character.
    const int key = event.key();
    // E.g. with Ctrl+A the typed text is not used because Control is held, so Key_A, a code point
    // below Key_Escape, gives "a"; function and other non-character keys sit at or above
    // Key_Escape.
    if (key >= 0x20 && key < Qt::Key_Escape && key != Qt::Key_unknown) {
        const char32_t character = char32_t(key);
        return QString::fromUcs4(&character, 1).toLower();
    }
    // A key with no character keeps printable text typed under other modifiers; otherwise the name
    // is empty.
    return printable ? text.toLower() : QString();
}

QString HotkeyRecorder::keyName(quint16 keyCode, const QString& characters)
{
    // These key codes get a fixed symbol or F-key name, and every other code falls through to the
    // characters.
    switch (keyCode) {
    case 36:
        return QStringLiteral("\u21A9");
    case 48:
        return QStringLiteral("\u21E5");
    case 49:
        return tr("Space");
    case 51:
        return QStringLiteral("\u232B");
    case 53:
        return QStringLiteral("\u238B");
    case 117:
        return QStringLiteral("\u2326");
    case 123:
        return QStringLiteral("\u2190");
    case 124:
        return QStringLiteral("\u2192");
    case 126:
        return QStringLiteral("\u2191");
    case 125:
        return QStringLiteral("\u2193");
    case 115:
        return QStringLiteral("\u2196");
    case 119:
        return QStringLiteral("\u2198");
    case 116:
        return QStringLiteral("\u21DE");
    case 121:
        return QStringLiteral("\u21DF");
    case 122:
        return QStringLiteral("F1");
    case 120:
        return QStringLiteral("F2");
    case 99:
        return QStringLiteral("F3");
    case 118:
        return QStringLiteral("F4");
    case 96:
        return QStringLiteral("F5");
    case 97:
        return QStringLiteral("F6");
    case 98:
        return QStringLiteral("F7");
    case 100:
        return QStringLiteral("F8");
    case 101:
        return QStringLiteral("F9");
    case 109:
        return QStringLiteral("F10");
    case 103:
        return QStringLiteral("F11");
    case 111:
        return QStringLiteral("F12");
    default:
        break;
    }
    // An empty string, from a key with neither usable text nor a character key, shows as "?".
    if (characters.isEmpty())
        return QStringLiteral("?");
    return characters.toUpper();
}

std::optional<KeypadHotkey> HotkeyRecorder::hotkeyForEvent(const QKeyEvent& event)
{
    // A modifier is rejected by its Qt key and again by its virtual key code, so matching either
    // check keeps it from being recorded.
    if (isModifierKey(event.key()))
        return std::nullopt;
    const std::optional<quint16> code = keyCodeForEvent(event);
    if (!code || isModifierKeyCode(*code))
        return std::nullopt;
    KeypadHotkey hotkey;
    hotkey.keyCode = *code;
    hotkey.modifiers = modifiersForEvent(event);
    // E.g. Ctrl+Shift+S: the glyphs of command and shift come first, then keyName's "S" from the
    // lower-cased "s".
    hotkey.display = hotkey.modifiers.glyphs() + keyName(*code, charactersIgnoringModifiers(event));
    return hotkey;
}

} // namespace vostrel
