#include "platform/linux/XTestInputEvents.h"

#include "platform/linux/MacKeyCodes.h"

#include <QLoggingCategory>
#include <QTimer>

#include <linux/input-event-codes.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>
// xcb's keyboard-extension header names a member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <map>
#include <utility>

Q_LOGGING_CATEGORY(lcInput, "vostrel.input")

namespace vostrel {

namespace {

constexpr xkb_keysym_t mediaKeysyms[] = {
    0x1008FF14 /* XF86AudioPlay */, 0x1008FF17 /* XF86AudioNext */, 0x1008FF16 /* XF86AudioPrev */};

xkb_keysym_t keysymFor(char32_t c)
{
    switch (c) {
    case U'\n':
    case U'\r':
        return XKB_KEY_Return;
    case U'\t':
        return XKB_KEY_Tab;
    case U'\b':
        return XKB_KEY_BackSpace;
    default:
        return xkb_utf32_to_keysym(c);
    }
}

// A key that types a keysym, and whether Shift has to be held for it.
struct KeyChoice
{
    xcb_keycode_t code;
    bool shift;
};

} // namespace

struct XTestInputEvents::Private
{
    QByteArray displayName;
    xcb_connection_t* connection = nullptr;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    int32_t deviceID = -1;

    // Keymap and layout group, read at the start of each typing.
    xkb_keymap* keymap = nullptr;
    xkb_layout_index_t group = 0;

    // Key codes we gave a keysym for typing, and the keysym each has now.
    std::map<xcb_keycode_t, xkb_keysym_t> borrowed;
    QTimer restoreTimer;

    ~Private()
    {
        restoreBorrowed();
        setKeymap(nullptr);
        disconnect();
        if (context)
            xkb_context_unref(context);
    }

    void setKeymap(xkb_keymap* newKeymap)
    {
        if (keymap)
            xkb_keymap_unref(keymap);
        keymap = newKeymap;
    }

    void disconnect()
    {
        if (connection)
            xcb_disconnect(connection);
        connection = nullptr;
        deviceID = -1;
        borrowed.clear();
    }

    bool connect()
    {
        if (connection && !xcb_connection_has_error(connection))
            return true;
        disconnect();
        if (displayName.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
            return false;
        connection =
            xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
        if (xcb_connection_has_error(connection)) {
            disconnect();
            return false;
        }
        const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection, &xcb_test_id);
        if (!xtest || !xtest->present) {
            disconnect();
            return false;
        }
        if (xkb_x11_setup_xkb_extension(
                connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
            deviceID = xkb_x11_get_core_keyboard_device_id(connection);
        return true;
    }

    void sync()
    {
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    void fakeKey(xcb_keycode_t code, bool press)
    {
        xcb_test_fake_input(connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    static std::optional<xcb_keycode_t> evdevKey(quint32 evdev)
    {
        const quint32 code = evdev + MacKeyCodes::xkbKeycodeOffset;
        if (code > 255)
            return std::nullopt;
        return xcb_keycode_t(code);
    }

    // The keymap and the active group, as the server has them now.
    void readKeymap()
    {
        setKeymap(nullptr);
        group = 0;
        if (deviceID < 0 || !context)
            return;
        setKeymap(xkb_x11_keymap_new_from_device(context, connection, deviceID,
                                                 XKB_KEYMAP_COMPILE_NO_FLAGS));
        xcb_xkb_get_state_reply_t* state = xcb_xkb_get_state_reply(
            connection, xcb_xkb_get_state(connection, xcb_xkb_device_spec_t(deviceID)), nullptr);
        if (state) {
            group = xkb_layout_index_t(state->group);
            free(state);
        }
    }

    std::optional<KeyChoice> findKey(xkb_keysym_t sym) const
    {
        if (!keymap)
            return std::nullopt;
        const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
        const xkb_mod_mask_t shiftMask =
            shiftIndex == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t(1) << shiftIndex;
        const xkb_keycode_t min = xkb_keymap_min_keycode(keymap);
        const xkb_keycode_t max = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
        for (int level = 0; level < 2; ++level) {
            for (xkb_keycode_t key = std::max<xkb_keycode_t>(min, 8); key <= max; ++key) {
                const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, key);
                if (layouts == 0)
                    continue;
                const xkb_layout_index_t layout = group < layouts ? group : 0;
                const xkb_keysym_t* syms = nullptr;
                if (xkb_keymap_key_get_syms_by_level(keymap, key, layout, xkb_level_index_t(level),
                                                     &syms) != 1 ||
                    syms[0] != sym)
                    continue;
                // The level must be reached with nothing held, or Shift alone.
                xkb_mod_mask_t masks[8];
                const size_t count = xkb_keymap_key_get_mods_for_level(
                    keymap, key, layout, xkb_level_index_t(level), masks, 8);
                const xkb_mod_mask_t wanted = level == 0 ? 0 : shiftMask;
                for (size_t i = 0; i < count; ++i) {
                    if (masks[i] == wanted)
                        return KeyChoice{xcb_keycode_t(key), level == 1};
                }
            }
        }
        return std::nullopt;
    }

    // A key code with no keysym at all, not lent out already.
    std::optional<xcb_keycode_t> spareKey()
    {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const xcb_keycode_t min = setup->min_keycode;
        const xcb_keycode_t max = setup->max_keycode;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, min, max - min + 1), nullptr);
        if (!mapping)
            return std::nullopt;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perKey = mapping->keysyms_per_keycode;
        std::optional<xcb_keycode_t> found;
        // From the top: high key codes are the least likely to be on a keyboard.
        for (int code = max; code >= min && !found; --code) {
            if (borrowed.count(xcb_keycode_t(code)))
                continue;
            bool empty = true;
            for (int i = 0; i < perKey && empty; ++i)
                empty = syms[(code - min) * perKey + i] == XCB_NO_SYMBOL;
            if (empty)
                found = xcb_keycode_t(code);
        }
        free(mapping);
        return found;
    }

    void mapKey(xcb_keycode_t code, xkb_keysym_t sym)
    {
        // The same keysym with and without Shift: Shift and Caps Lock change nothing.
        const xcb_keysym_t syms[2] = {sym, sym};
        xcb_change_keyboard_mapping(connection, 1, code, 2, syms);
    }

    void restoreBorrowed()
    {
        restoreTimer.stop();
        if (!connection || xcb_connection_has_error(connection)) {
            borrowed.clear();
            return;
        }
        for (const auto& [code, sym] : borrowed) {
            const xcb_keysym_t none[2] = {XCB_NO_SYMBOL, XCB_NO_SYMBOL};
            xcb_change_keyboard_mapping(connection, 1, code, 2, none);
        }
        borrowed.clear();
        xcb_flush(connection);
    }

    // A key for the keysym: one of the layout, else one lent for it.
    std::optional<KeyChoice> keyFor(xkb_keysym_t sym)
    {
        for (const auto& [code, lent] : borrowed) {
            if (lent == sym)
                return KeyChoice{code, false};
        }
        if (const std::optional<KeyChoice> key = findKey(sym))
            return key;
        std::optional<xcb_keycode_t> code = spareKey();
        if (!code && !borrowed.empty()) {
            // Every spare key is lent: take one back once the events
            // that used it have been read.
            sync();
            code = borrowed.begin()->first;
        }
        if (!code)
            return std::nullopt;
        mapKey(*code, sym);
        borrowed[*code] = sym;
        return KeyChoice{*code, false};
    }

    void press(const KeyChoice& key)
    {
        static const std::optional<xcb_keycode_t> shift = evdevKey(KEY_LEFTSHIFT);
        if (key.shift && shift)
            fakeKey(*shift, true);
        fakeKey(key.code, true);
        fakeKey(key.code, false);
        if (key.shift && shift)
            fakeKey(*shift, false);
    }

    void typeSymbol(xkb_keysym_t sym)
    {
        if (sym == XKB_KEY_NoSymbol)
            return;
        if (const std::optional<KeyChoice> key = keyFor(sym))
            press(*key);
    }

    void scheduleRestore()
    {
        if (!borrowed.empty())
            restoreTimer.start(restoreDelay);
    }
};

XTestInputEvents::XTestInputEvents(const QString& displayName) : d(std::make_unique<Private>())
{
    d->displayName = displayName.toLocal8Bit();
    d->restoreTimer.setSingleShot(true);
    QObject::connect(&d->restoreTimer, &QTimer::timeout, [this] { d->restoreBorrowed(); });
}

XTestInputEvents::~XTestInputEvents() = default;

bool XTestInputEvents::canPost()
{
    return d->connect();
}

void XTestInputEvents::requestAccess()
{
    // Said once: every key press without a display would repeat it.
    static bool said = false;
    if (!std::exchange(said, true))
        qCWarning(lcInput) << "Sending key presses needs an X server with the XTEST extension";
}

QList<QStringView> XTestInputEvents::slices(const QString& text)
{
    QList<QStringView> out;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype length = std::min(sliceLength, text.size() - start);
        // Never end a slice between the two halves of a surrogate pair.
        if (start + length < text.size() && text.at(start + length - 1).isHighSurrogate() &&
            text.at(start + length).isLowSurrogate() && length > 1)
            --length;
        out << QStringView(text).mid(start, length);
        start += length;
    }
    return out;
}

void XTestInputEvents::postKeyStroke(quint16 keyCode, qint64 modifiers)
{
    if (!d->connect())
        return;
    const std::optional<quint32> evdev = MacKeyCodes::evdevCode(keyCode);
    if (!evdev)
        return;
    const std::optional<xcb_keycode_t> key = Private::evdevKey(*evdev);
    if (!key)
        return;
    struct Modifier
    {
        qint64 bit;
        quint32 evdev;
    };
    static constexpr Modifier order[] = {{command, KEY_LEFTCTRL},
                                         {control, KEY_LEFTMETA},
                                         {option, KEY_LEFTALT},
                                         {shift, KEY_LEFTSHIFT}};
    QList<xcb_keycode_t> held;
    for (const Modifier& m : order) {
        if ((modifiers & m.bit) != 0) {
            if (const std::optional<xcb_keycode_t> code = Private::evdevKey(m.evdev))
                held << *code;
        }
    }
    for (const xcb_keycode_t code : std::as_const(held))
        d->fakeKey(code, true);
    d->fakeKey(*key, true);
    d->fakeKey(*key, false);
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        d->fakeKey(*it, false);
    d->sync();
}

void XTestInputEvents::typeUnicodeText(const QString& text)
{
    if (text.isEmpty() || !d->connect())
        return;
    d->readKeymap();
    for (const QStringView slice : slices(text)) {
        for (const char32_t c : slice.toUcs4())
            d->typeSymbol(keysymFor(c));
        // The server has every event of the slice before the next one.
        d->sync();
    }
    d->scheduleRestore();
}

void XTestInputEvents::postMediaKey(int key)
{
    const int index = key - playPauseKey;
    if (index < 0 || index >= int(std::size(mediaKeysyms)) || !d->connect())
        return;
    d->readKeymap();
    d->typeSymbol(mediaKeysyms[index]);
    d->sync();
    d->scheduleRestore();
}

InputEvents& InputEvents::system()
{
    static XTestInputEvents events;
    return events;
}

} // namespace vostrel
