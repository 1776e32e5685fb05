#include "platform/linux/XkbKeyboardLayout.h"

#include "platform/linux/MacKeyCodes.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>
// xcb's keyboard-extension header names a member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace vostrel {

namespace {

// Keys above this code (keypad, function and arrow keys) never count as
// typing a character.
constexpr quint16 lastCharacterKeyCode = 50;

// A dead key pressed alone shows its accent, as the key cap does.
QString spacingAccent(xkb_keysym_t sym)
{
    switch (sym) {
    case XKB_KEY_dead_grave:
        return QStringLiteral("`");
    case XKB_KEY_dead_acute:
        return QStringLiteral("\u00B4");
    case XKB_KEY_dead_circumflex:
        return QStringLiteral("^");
    case XKB_KEY_dead_tilde:
        return QStringLiteral("~");
    case XKB_KEY_dead_macron:
        return QStringLiteral("\u00AF");
    case XKB_KEY_dead_breve:
        return QStringLiteral("\u02D8");
    case XKB_KEY_dead_abovedot:
        return QStringLiteral("\u02D9");
    case XKB_KEY_dead_diaeresis:
        return QStringLiteral("\u00A8");
    case XKB_KEY_dead_abovering:
        return QStringLiteral("\u02DA");
    case XKB_KEY_dead_doubleacute:
        return QStringLiteral("\u02DD");
    case XKB_KEY_dead_caron:
        return QStringLiteral("\u02C7");
    case XKB_KEY_dead_cedilla:
        return QStringLiteral("\u00B8");
    case XKB_KEY_dead_ogonek:
        return QStringLiteral("\u02DB");
    default:
        return {};
    }
}

// What the key types in the state's layout group with no modifier held.
QString typedText(xkb_state* state, xkb_keycode_t key)
{
    const xkb_keysym_t* syms = nullptr;
    if (xkb_state_key_get_syms(state, key, &syms) == 1) {
        const QString accent = spacingAccent(syms[0]);
        if (!accent.isEmpty())
            return accent;
    }
    char buffer[64];
    const int length = xkb_state_key_get_utf8(state, key, buffer, sizeof buffer);
    if (length <= 0 || length >= int(sizeof buffer))
        return {};
    return QString::fromUtf8(buffer, length);
}

std::optional<quint16> findKey(xkb_keymap* keymap, xkb_layout_index_t baseGroup,
                               xkb_layout_index_t latchedGroup, xkb_layout_index_t lockedGroup,
                               const QString& character)
{
    const QString target = character.toLower().normalized(QString::NormalizationForm_C);
    if (target.isEmpty())
        return std::nullopt;
    xkb_state* state = xkb_state_new(keymap);
    if (!state)
        return std::nullopt;
    xkb_state_update_mask(state, 0, 0, 0, baseGroup, latchedGroup, lockedGroup);
    std::optional<quint16> found;
    for (quint16 code = 0; code <= lastCharacterKeyCode && !found; ++code) {
        const std::optional<quint32> evdev = MacKeyCodes::evdevCode(code);
        if (!evdev)
            continue;
        const QString typed = typedText(state, *evdev + MacKeyCodes::xkbKeycodeOffset);
        if (!typed.isEmpty() && typed.normalized(QString::NormalizationForm_C) == target)
            found = code;
    }
    xkb_state_unref(state);
    return found;
}

} // namespace

struct XkbKeyboardLayout::Private
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    xkb_keymap* keymap = nullptr;

    // Set when following an X display.
    bool followsDisplay = false;
    QByteArray displayName;
    xcb_connection_t* connection = nullptr;
    int32_t deviceID = -1;
    uint8_t firstXkbEvent = 0;
    bool keymapStale = true;

    ~Private()
    {
        disconnect();
        setKeymap(nullptr);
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
        keymapStale = true;
    }

    bool connect()
    {
        if (connection)
            return true;
        connection =
            xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
        if (xcb_connection_has_error(connection)) {
            disconnect();
            return false;
        }
        if (!xkb_x11_setup_xkb_extension(
                connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstXkbEvent, nullptr)) {
            disconnect();
            return false;
        }
        deviceID = xkb_x11_get_core_keyboard_device_id(connection);
        if (deviceID < 0) {
            disconnect();
            return false;
        }
        // Learn about new keymaps through events rather than reading the
        // keymap again at every lookup.
        const uint16_t events =
            XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const uint16_t mapParts =
            XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
            XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
            XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        const xcb_xkb_select_events_details_t details = {};
        xcb_xkb_select_events_aux(connection, xcb_xkb_device_spec_t(deviceID), events, 0, events,
                                  mapParts, mapParts, &details);
        keymapStale = true;
        return true;
    }

    // Reads the events that arrived so far; a new keymap makes ours stale.
    void takeEvents()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == firstXkbEvent) {
                const uint8_t xkbType = reinterpret_cast<const uint8_t*>(event)[1];
                if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY)
                    keymapStale = true;
            }
            std::free(event);
        }
    }

    std::optional<quint16> lookUpOnDisplay(const QString& character)
    {
        if (!connect())
            return std::nullopt;
        xcb_xkb_get_state_reply_t* reply = xcb_xkb_get_state_reply(
            connection, xcb_xkb_get_state(connection, xcb_xkb_device_spec_t(deviceID)), nullptr);
        if (!reply) {
            // The server went away; try afresh next time.
            disconnect();
            return std::nullopt;
        }
        const auto baseGroup = xkb_layout_index_t(reply->baseGroup);
        const auto latchedGroup = xkb_layout_index_t(reply->latchedGroup);
        const auto lockedGroup = xkb_layout_index_t(reply->lockedGroup);
        std::free(reply);
        // Every event sent before the reply has been read by now.
        takeEvents();
        if (keymapStale || !keymap) {
            // A keymap read while another client is still changing it can
            // come out inconsistent and fail to compile: read it once more,
            // and leave it stale for the next lookup if that fails too.
            xkb_keymap* fresh = nullptr;
            for (int attempt = 0; attempt < 2 && !fresh; ++attempt)
                fresh = xkb_x11_keymap_new_from_device(context, connection, deviceID,
                                                       XKB_KEYMAP_COMPILE_NO_FLAGS);
            setKeymap(fresh);
            keymapStale = !fresh;
        }
        if (!keymap)
            return std::nullopt;
        return findKey(keymap, baseGroup, latchedGroup, lockedGroup, character);
    }
};

XkbKeyboardLayout::XkbKeyboardLayout(std::unique_ptr<Private> d) : d(std::move(d)) {}

XkbKeyboardLayout::~XkbKeyboardLayout() = default;

std::unique_ptr<XkbKeyboardLayout> XkbKeyboardLayout::forDisplay(const QString& displayName)
{
    auto d = std::make_unique<Private>();
    d->followsDisplay = true;
    d->displayName = displayName.toLocal8Bit();
    return std::unique_ptr<XkbKeyboardLayout>(new XkbKeyboardLayout(std::move(d)));
}

std::unique_ptr<XkbKeyboardLayout> XkbKeyboardLayout::fromNames(const QString& layout,
                                                                const QString& variant)
{
    auto d = std::make_unique<Private>();
    if (!d->context)
        return nullptr;
    const QByteArray layoutName = layout.toUtf8();
    const QByteArray variantName = variant.toUtf8();
    const xkb_rule_names names = {"evdev", "pc105", layoutName.constData(), variantName.constData(),
                                  ""};
    d->setKeymap(xkb_keymap_new_from_names(d->context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!d->keymap)
        return nullptr;
    return std::unique_ptr<XkbKeyboardLayout>(new XkbKeyboardLayout(std::move(d)));
}

std::optional<quint16> XkbKeyboardLayout::keyCodeForCharacter(const QString& character) const
{
    if (d->followsDisplay)
        return d->lookUpOnDisplay(character);
    if (!d->keymap)
        return std::nullopt;
    return findKey(d->keymap, 0, 0, 0, character);
}

const KeyboardLayout& KeyboardLayout::system()
{
    static const std::unique_ptr<XkbKeyboardLayout> layout = XkbKeyboardLayout::forDisplay();
    return *layout;
}

} // namespace vostrel
