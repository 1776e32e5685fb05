/*
 * Builds keypad profiles from built-in presets chosen by an app's bundle identifier.
 * presetForBundleID picks the first preset in table order whose exact identifiers or prefixes
 * match. makeProfile then has Preset::keys turn the preset's key templates into keys, with titles
 * translated in the "Vostrel" context and shortcut keys looked up on a keyboard layout, lays them
 * out as buttons on one page and repaginates. installedPresets pairs presets with an identifier
 * found on a workspace, and catalogue binds makeProfile and the recent-folders flag to one layout
 * as callbacks.
 */
#include "presets/ProfilePresets.h"

#include <QCoreApplication>

namespace vostrel::ProfilePresets {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("Vostrel", text);
}

bool isSingleAsciiCharacter(const QString& text)
{
    // Counts UTF-16 units, so "S" passes while "Space" or any non-ASCII glyph fails and falls to
    // the fallback key code.
    return text.size() == 1 && text.front().unicode() < 0x80;
}

bool matchesExactly(const Preset& preset, const QString& bundleID)
{
    return preset.bundleIDs.contains(bundleID);
}

bool matchesPrefix(const Preset& preset, const QString& bundleID)
{
    for (const QString& prefix : preset.prefixes) {
        if (bundleID.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

QList<Key> Preset::keys(const QString& bundleID, const KeyboardLayout& layout) const
{
    QList<Key> list;
    list.reserve(keyTemplates.size());
    for (const KeyTemplate& t : keyTemplates) {
        Key key;
        // The app key opens `bundleID`, the app the profile is built for, and its title is the
        // template's name as written, untranslated.
        if (const auto* app = std::get_if<KeyTemplate::AppKey>(&t.action)) {
            key = makeAppKey(bundleID, app->name);
        } else if (const auto* shortcut = std::get_if<KeyTemplate::Shortcut>(&t.action)) {
            // The key text is the translation source only when the flag is set; the UTF-8 bytes
            // stay alive in keyText through the translate call.
            const QByteArray keyText = shortcut->keyText.toUtf8();
            const QString text =
                shortcut->translatedKeyText ? translated(keyText.constData()) : shortcut->keyText;
            key.title = translated(t.title);
            key.action = KeypadAction::Hotkey{
                makeHotkey(text, shortcut->modifiers, shortcut->fallbackKeyCode, layout)};
        } else {
            key.title = translated(t.title);
            // AppKey and Shortcut are handled above, so MediaCommand is the one alternative left
            // in the variant.
            key.action = KeypadAction::Media{std::get<MediaCommand>(t.action)};
        }
        key.symbol = t.symbol;
        key.tint = t.tint;
        key.live = t.live;
        list << key;
    }
    return list;
}

const Preset* presetForBundleID(const QString& bundleID, const QList<Preset>& table)
{
    // An empty identifier never matches, even a preset whose prefix list holds an empty string,
    // which startsWith would accept.
    if (bundleID.isEmpty())
        return nullptr;
    // An earlier preset wins through either test, so its prefix beats a later preset's exact
    // identifier.
    for (const Preset& preset : table) {
        if (matchesExactly(preset, bundleID) || matchesPrefix(preset, bundleID))
            return &preset;
    }
    return nullptr;
}

std::optional<KeypadProfile> makeProfile(const QString& bundleID, qint64 columns, qint64 rows,
                                         const KeyboardLayout& layout)
{
    const Preset* preset = presetForBundleID(bundleID);
    if (!preset)
        return std::nullopt;

    KeypadPage page{QUuid::createUuid(), translated("Main"), {}, false};
    const QList<Key> keys = preset->keys(bundleID, layout);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const Key& key = keys.at(i);
        KeypadButton button;
        button.id = QUuid::createUuid();
        // Position is the key's index in preset order; repaginate below spreads positions past the
        // grid onto further pages.
        button.position = i;
        button.title = key.title;
        button.iconID = key.iconID;
        button.symbolName = key.symbol;
        button.tint = key.tint;
        button.action = key.action;
        button.live = key.live;
        page.buttons << button;
    }

    // The profile keeps the requested identifier, which may be a prefix match rather than the
    // preset's id.
    KeypadProfile profile{QUuid::createUuid(), preset->name, columns, rows, {page}, bundleID};
    profile.repaginate();
    return profile;
}

QList<InstalledPreset> installedPresets(const Workspace& workspace)
{
    const QStringList installed = workspace.applicationBundleIDs();
    QList<InstalledPreset> found;
    for (const Preset& preset : all()) {
        std::optional<QString> foundID;
        // Each exact identifier is tried first, in preset order; the first one the workspace
        // resolves to a path is used.
        for (const QString& id : preset.bundleIDs) {
            if (workspace.applicationPath(id)) {
                foundID = id;
                break;
            }
        }
        if (!foundID) {
            // Only when no exact identifier resolves, the first installed app, in workspace order,
            // that matches exactly or by prefix is taken.
            for (const QString& id : installed) {
                if (matchesExactly(preset, id) || matchesPrefix(preset, id)) {
                    foundID = id;
                    break;
                }
            }
        }
        if (foundID)
            found << InstalledPreset{&preset, *foundID};
    }
    return found;
}

Key makeAppKey(const QString& bundleID, const QString& name)
{
    Key key;
    key.title = name;
    key.action = KeypadAction::OpenApp{bundleID, name};
    key.iconID = QStringLiteral("app:") + bundleID;
    return key;
}

KeypadHotkey makeHotkey(const QString& keyText, KeypadHotkey::Modifiers modifiers,
                        quint16 fallbackKeyCode, const KeyboardLayout& layout)
{
    std::optional<quint16> keyCode;
    if (isSingleAsciiCharacter(keyText))
        keyCode = layout.keyCodeForCharacter(keyText);
    // The display is the modifier glyphs followed by the key text, also when the fallback code was
    // used.
    return KeypadHotkey{keyCode.value_or(fallbackKeyCode), modifiers, modifiers.glyphs() + keyText};
}

PresetCatalogue catalogue(const KeyboardLayout& layout)
{
    PresetCatalogue out;
    // The lambda holds a reference to `layout`, so that layout must outlive every use of
    // out.makeProfile.
    out.makeProfile = [&layout](const QString& bundleID, qint64 columns, qint64 rows) {
        return makeProfile(bundleID, columns, rows, layout);
    };
    // Empty means no preset matches, which callers can tell apart from a preset that answers
    // false.
    out.offersRecentFolders = [](const QString& bundleID) -> std::optional<bool> {
        if (const Preset* preset = presetForBundleID(bundleID))
            return preset->offersRecentFolders;
        return std::nullopt;
    };
    return out;
}

} // namespace vostrel::ProfilePresets
