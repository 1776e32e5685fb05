#pragma once

// The built-in app presets: ready-made key sets for twenty well-known apps,
// found by bundle identifier, and the profiles built from them.

#include "model/KeypadProfile.h"
#include "model/ProfileStore.h"
#include "platform/KeyboardLayout.h"
#include "platform/Workspace.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace vostrel::ProfilePresets {

// One key of a preset as it goes onto a page.
struct Key
{
    QString title;
    std::optional<QString> symbol;
    std::optional<KeypadColor> tint;
    KeypadAction action;
    std::optional<LiveContent> live;
    // Only app keys carry one: "app:" and the bundle identifier.
    std::optional<QString> iconID;

    bool operator==(const Key&) const = default;
};

// What a key of a preset is made from when a profile is built.
struct KeyTemplate
{
    // Opens the app the profile is built for; titled with the short name.
    struct AppKey
    {
        QString name;
    };
    // A keyboard shortcut. A key text of one ASCII character is looked up on
    // the keyboard layout; the fallback code serves when that finds nothing
    // and for every other key text.
    struct Shortcut
    {
        QString keyText;
        quint16 fallbackKeyCode = 0;
        KeypadHotkey::Modifiers modifiers;
        // The key text is a translatable word ("Space") rather than a glyph.
        bool translatedKeyText = false;
    };

    // Translation key of the title in the "Vostrel" context; the app key's
    // title is its name, used as written.
    const char* title = "";
    std::optional<QString> symbol;
    std::optional<KeypadColor> tint;
    std::variant<AppKey, Shortcut, MediaCommand> action;
    std::optional<LiveContent> live;
};

struct Preset
{
    // Matched exactly, letter case included; the first one is the preset's id.
    QStringList bundleIDs;
    // Bundle identifiers that begin with one of these select the preset too.
    QStringList prefixes;
    // Whether a new profile for the app may receive the Recent Folders folder.
    bool offersRecentFolders = true;
    // Display name, and name of a profile built from the preset; not translated.
    QString name;
    QList<KeyTemplate> keyTemplates;

    QString id() const { return bundleIDs.first(); }

    // A new key list for a profile of the app `bundleID`: titles translated
    // and shortcut keys looked up on `layout` now.
    QList<Key> keys(const QString& bundleID,
                    const KeyboardLayout& layout = KeyboardLayout::system()) const;
};

// A preset whose app is installed, with the bundle identifier it was found under.
struct InstalledPreset
{
    const Preset* preset = nullptr;
    QString bundleID;

    bool operator==(const InstalledPreset&) const = default;
};

// The twenty presets in order of priority; built on first use, never changed.
const QList<Preset>& all();

// The first preset of `table` whose bundle identifiers hold `bundleID`
// exactly or, failing that, whose prefixes begin it; each preset is tried in
// full before the next. nullptr when none matches.
const Preset* presetForBundleID(const QString& bundleID, const QList<Preset>& table = all());

// A new profile for the app `bundleID` from its preset: one page "Main" with
// the preset's keys in order, spread over further pages where the grid of
// `columns` by `rows` is too small. Nothing when no preset matches.
std::optional<KeypadProfile> makeProfile(const QString& bundleID, qint64 columns, qint64 rows,
                                         const KeyboardLayout& layout = KeyboardLayout::system());

// The presets whose app is installed, in table order. An app is found by one
// of the preset's bundle identifiers, in order, else by the first installed
// app whose identifier equals one of them or begins with one of the prefixes.
QList<InstalledPreset> installedPresets(const Workspace& workspace = Workspace::system());

// The presets as the profile store uses them when it creates an app profile.
PresetCatalogue catalogue(const KeyboardLayout& layout = KeyboardLayout::system());

// The key that opens the app `bundleID`, titled `name`.
Key makeAppKey(const QString& bundleID, const QString& name);

// A hotkey for `keyText` with `modifiers`: the key code comes from the layout
// for a key text of one ASCII character, else it is `fallbackKeyCode`; the
// display is the modifier glyphs followed by the key text.
KeypadHotkey makeHotkey(const QString& keyText, KeypadHotkey::Modifiers modifiers,
                        quint16 fallbackKeyCode,
                        const KeyboardLayout& layout = KeyboardLayout::system());

} // namespace vostrel::ProfilePresets
