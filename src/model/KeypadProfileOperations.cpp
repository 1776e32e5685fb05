// Operations on profiles: the built-in default profile, the edits that place,
// move and remove keys while keeping the layout's rules (one key per slot,
// slot 0 of a folder page free, every key inside the grid), re-pagination,
// queries over all actions, the script test for edits made by devices, and
// the downgrade for devices that speak protocol version 1.

#include "model/GridCapacity.h"
#include "model/KeypadProfile.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

namespace vostrel {

namespace {

// Translates under the "Vostrel" context. Callers mark their literals with QT_TRANSLATE_NOOP so
// the strings can be extracted.
QString translated(const char* text)
{
    return QCoreApplication::translate("Vostrel", text);
}

// Each call makes a fresh UUID, so two keys built from the same arguments are still unequal under
// ==.
KeypadButton plainKey(qint64 position, const QString& title, KeypadAction action,
                      std::optional<KeypadColor> tint = std::nullopt)
{
    KeypadButton key;
    key.id = QUuid::createUuid();
    key.position = position;
    key.title = title;
    key.tint = tint;
    key.action = std::move(action);
    return key;
}

KeypadButton mediaKey(qint64 position, MediaCommand command)
{
    return plainKey(position, title(command), KeypadAction::Media{command});
}

KeypadButton systemKey(qint64 position, SystemCommand command,
                       std::optional<KeypadColor> tint = std::nullopt)
{
    return plainKey(position, title(command), KeypadAction::System{command}, tint);
}

// Returns the first page with this id. The non-const iteration detaches the list, so the pointer
// edits this profile's own storage. The pointer is only valid until `pages` is changed again.
KeypadPage* findPage(QList<KeypadPage>& pages, const QUuid& pageID)
{
    const auto it = std::find_if(pages.begin(), pages.end(),
                                 [&pageID](const KeypadPage& p) { return p.id == pageID; });
    return it == pages.end() ? nullptr : &*it;
}

// Whether a key may take `position` on `page` of a grid with this many slots.
bool acceptsPosition(const KeypadPage& page, qint64 position, std::optional<qint64> capacity)
{
    // A missing capacity refuses every position. With a capacity of 12, positions 0 to 11 pass,
    // except 0 on a folder page.
    if (!capacity || position < 0 || position >= *capacity)
        return false;
    return !(page.isFolder && position == 0);
}

bool isWebOrRecent(const KeypadAction& action)
{
    return action.is<KeypadAction::Request>() || action.is<KeypadAction::RecentFolder>();
}

template <typename Predicate>
bool anyAction(const KeypadProfile& profile, Predicate predicate)
{
    // Builds the full expanded action list before testing, so the whole walk is paid even when the
    // first action matches.
    const QList<KeypadAction> actions = profile.allActions();
    return std::any_of(actions.cbegin(), actions.cend(), predicate);
}

// A key without a symbol of its own shows its action's default symbol; a
// protocol-1 device does not know the default of the actions it cannot run.
void keepDefaultSymbol(std::optional<QString>& symbolName, const KeypadAction& action)
{
    // Only fills an absent symbol, and only for web or recent actions; a symbol the key already
    // has is kept.
    if (!symbolName && isWebOrRecent(action))
        symbolName = action.defaultSymbolName();
}

} // namespace

KeypadButton KeypadButton::makeAppKey(qint64 position, const QString& bundleID,
                                      const QString& appName)
{
    KeypadButton key = plainKey(position, appName, KeypadAction::OpenApp{bundleID, appName});
    // For example, bundle ID "com.apple.Safari" gives the icon ID "app:com.apple.Safari".
    key.iconID = QStringLiteral("app:") + bundleID;
    return key;
}

QMap<QString, KeypadAction> KeypadButton::scriptSlots() const
{
    // QMap orders its keys, so iteration runs "long", "tap", "toggled". addsOrChangesScripts
    // compares by these slot names.
    QMap<QString, KeypadAction> scripts;
    if (action.containsScript())
        scripts.insert(QStringLiteral("tap"), action);
    if (longPressAction && longPressAction->containsScript())
        scripts.insert(QStringLiteral("long"), *longPressAction);
    if (toggledFace && toggledFace->action.containsScript())
        scripts.insert(QStringLiteral("toggled"), toggledFace->action);
    return scripts;
}

bool KeypadAction::containsScript() const
{
    if (is<AppleScript>() || is<ShellCommand>())
        return true;
    // Recurses into each step, so a script inside a macro at any depth counts.
    if (const auto* macro = get<Macro>()) {
        return std::any_of(macro->steps.cbegin(), macro->steps.cend(),
                           [](const MacroStep& step) { return step.action.containsScript(); });
    }
    return false;
}

KeypadAction KeypadAction::downgradedForProtocolV1() const
{
    // Web requests and recent folders become an empty Macro, a case protocol-1 devices know.
    if (isWebOrRecent(*this))
        return Macro{};
    if (const auto* macro = get<Macro>()) {
        Macro downgraded;
        downgraded.steps.reserve(macro->steps.size());
        for (const MacroStep& step : macro->steps)
            downgraded.steps.append({step.id, step.action.downgradedForProtocolV1(), step.delay});
        return downgraded;
    }
    return *this;
}

KeypadProfile KeypadProfile::makeDefault()
{
    // Aggregate order is id, name, buttons, isFolder. The folder page is built first because key 9
    // on Main needs its id. Its keys start at slot 1, leaving slot 0 free.
    KeypadPage media{
        QUuid::createUuid(), translated(QT_TRANSLATE_NOOP("Vostrel", "Media")), {}, true};
    media.buttons = {
        mediaKey(1, MediaCommand::previousTrack), mediaKey(2, MediaCommand::playPause),
        mediaKey(3, MediaCommand::nextTrack),     mediaKey(4, MediaCommand::volumeDown),
        mediaKey(5, MediaCommand::volumeUp),      mediaKey(6, MediaCommand::toggleMute),
    };

    KeypadPage main{
        QUuid::createUuid(), translated(QT_TRANSLATE_NOOP("Vostrel", "Main")), {}, false};
    // Twelve keys fill slots 0 to 11, exactly the 4 x 3 grid set below.
    main.buttons = {
        KeypadButton::makeAppKey(0, QStringLiteral("com.apple.Safari"), QStringLiteral("Safari")),
        KeypadButton::makeAppKey(1, QStringLiteral("com.apple.finder"), QStringLiteral("Finder")),
        KeypadButton::makeAppKey(2, QStringLiteral("com.apple.mail"), QStringLiteral("Mail")),
        KeypadButton::makeAppKey(3, QStringLiteral("com.apple.Notes"), QStringLiteral("Notes")),
        KeypadButton::makeAppKey(4, QStringLiteral("com.apple.Music"), QStringLiteral("Music")),
        mediaKey(5, MediaCommand::playPause),
        mediaKey(6, MediaCommand::volumeDown),
        mediaKey(7, MediaCommand::volumeUp),
        systemKey(8, SystemCommand::toggleMicrophone, KeypadColor{0.95, 0.27, 0.45}),
        plainKey(9, translated(QT_TRANSLATE_NOOP("Vostrel", "Media")),
                 KeypadAction::OpenFolder{media.id}, KeypadColor{0.55, 0.32, 0.95}),
        systemKey(10, SystemCommand::screenshot),
        systemKey(11, SystemCommand::missionControl),
    };

    KeypadProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = translated(QT_TRANSLATE_NOOP("Vostrel", "Default"));
    profile.columns = 4;
    profile.rows = 3;
    // Main comes first, so it is the first regular page.
    profile.pages = {main, media};
    return profile;
}

void KeypadProfile::putKey(const KeypadButton& key, const QUuid& pageID)
{
    KeypadPage* page = findPage(pages, pageID);
    if (!page || !acceptsPosition(*page, key.position, usableGridCapacity(columns, rows)))
        return;
    // Removes both the key in the target slot and any older copy with the same id. For example,
    // re-putting key X, which sat at 3, at position 5 drops X at 3 and whatever was at 5. Copies
    // on other pages are untouched.
    page->buttons.removeIf(
        [&key](const KeypadButton& b) { return b.position == key.position || b.id == key.id; });
    // Appending puts the key at the end of the list, so array order does not follow slot order.
    page->buttons.append(key);
}

void KeypadProfile::removeKeysAtPosition(qint64 position, const QUuid& pageID)
{
    // Unlike putKey, this has no grid or folder guard; an unknown page does nothing.
    if (KeypadPage* page = findPage(pages, pageID))
        page->buttons.removeIf(
            [position](const KeypadButton& b) { return b.position == position; });
}

void KeypadProfile::moveKey(const QUuid& keyID, qint64 targetPosition, const QUuid& pageID)
{
    KeypadPage* page = findPage(pages, pageID);
    if (!page)
        return;
    QList<KeypadButton>& keys = page->buttons;
    const auto moved = std::find_if(keys.begin(), keys.end(),
                                    [&keyID](const KeypadButton& b) { return b.id == keyID; });
    if (moved == keys.end())
        return;
    const qint64 old = moved->position;
    if (targetPosition == old ||
        !acceptsPosition(*page, targetPosition, usableGridCapacity(columns, rows)))
        return;
    // Swap: if key Y sits at the target 5 and the moved key was at 2, Y goes to 2. An empty target
    // slot simply receives the key.
    const auto occupant =
        std::find_if(keys.begin(), keys.end(), [targetPosition](const KeypadButton& b) {
            return b.position == targetPosition;
        });
    if (occupant != keys.end())
        occupant->position = old;
    moved->position = targetPosition;
}

qint64 KeypadProfile::repaginate()
{
    const std::optional<qint64> capacity = usableGridCapacity(columns, rows);
    // An unusable grid leaves every page as it is and reports 0 moved.
    if (!capacity)
        return 0;
    const qint64 cap = *capacity;

    QList<KeypadPage> result;
    QList<KeypadPage> madeFromFolders;
    qint64 moved = 0;
    // std::as_const avoids detaching `pages` while it is only being read.
    for (const KeypadPage& page : std::as_const(pages)) {
        KeypadPage kept = page;
        QList<KeypadButton> overflow;
        kept.buttons.clear();
        // Keys that still fit keep their array order. Only positions at or beyond the capacity
        // overflow.
        for (const KeypadButton& key : page.buttons)
            (key.position >= cap ? overflow : kept.buttons).append(key);
        result.append(kept);
        if (overflow.isEmpty())
            continue;

        // Sorts by old slot; the stable sort keeps array order among keys sharing a slot.
        std::stable_sort(
            overflow.begin(), overflow.end(),
            [](const KeypadButton& a, const KeypadButton& b) { return a.position < b.position; });
        moved += overflow.size();
        // Overflow from a regular page goes straight after that page, since result ends with it at
        // this point. Overflow from folder pages is held back and placed later.
        QList<KeypadPage>& target = page.isFolder ? madeFromFolders : result;
        for (qsizetype i = 0; i < overflow.size(); ++i) {
            // With cap 6 and 8 overflowing keys from "Main", keys 0 to 5 go to a new "Main 2" at
            // slots 0 to 5, and keys 6 and 7 go to "Main 3" at slots 0 and 1. New pages are
            // regular, so slot 0 is usable.
            const qint64 slot = qint64(i) % cap;
            if (slot == 0) {
                const qint64 number = qint64(i) / cap + 2;
                target.append(KeypadPage{QUuid::createUuid(),
                                         page.name + QLatin1Char(' ') + QString::number(number),
                                         {},
                                         false});
            }
            KeypadButton key = overflow.at(i);
            key.position = slot;
            target.last().buttons.append(key);
        }
    }

    if (!madeFromFolders.isEmpty()) {
        // Pages made from folders go just after the last regular page, ahead of trailing folders.
        // For example, [R, R2, F] finds R2 one step from the end, crend minus it is 2, and they
        // are inserted before F. With no regular page they are appended.
        const auto lastRegular = std::find_if(result.crbegin(), result.crend(),
                                              [](const KeypadPage& p) { return !p.isFolder; });
        const qsizetype at =
            lastRegular == result.crend() ? result.size() : result.crend() - lastRegular;
        for (qsizetype i = 0; i < madeFromFolders.size(); ++i)
            result.insert(at + i, madeFromFolders.at(i));
    }
    // Existing pages keep their ids. Only the new overflow pages get fresh ones.
    pages = result;
    return moved;
}

QUuid KeypadProfile::appendFolderPage(const QUuid& pageID, const std::optional<QString>& name)
{
    // The default number counts the folder pages already present: with two folders the new one is
    // "Folder 3". The caller's id is stored and returned as given.
    const QString pageName = name.value_or(
        translated(QT_TRANSLATE_NOOP("Vostrel", "Folder %1")).arg(folderPages().size() + 1));
    pages.append(KeypadPage{pageID, pageName, {}, true});
    return pageID;
}

qint64 KeypadProfile::countKeysOutsideGrid(qint64 columns, qint64 rows) const
{
    const std::optional<qint64> capacity = gridCapacity(columns, rows);
    // A product beyond 64 bits lies above every position when the factors
    // share a sign, and below every position otherwise.
    const bool beyondAll = !capacity && (columns < 0) == (rows < 0);
    qint64 count = 0;
    for (const KeypadPage& page : pages) {
        for (const KeypadButton& key : page.buttons) {
            // With a capacity of 6, a key at position 7 counts. Without a capacity, every key
            // counts when the product lies below all positions, and none when it lies above.
            if (capacity ? key.position >= *capacity : !beyondAll)
                ++count;
        }
    }
    return count;
}

QList<KeypadAction> KeypadProfile::allActions() const
{
    QList<KeypadAction> actions;
    for (const KeypadPage& page : pages) {
        for (const KeypadButton& key : page.buttons) {
            // Per key, the order is tap, then long press, then toggled face, each with its macro
            // expansion.
            actions.append(key.action.expanded());
            if (key.longPressAction)
                actions.append(key.longPressAction->expanded());
            if (key.toggledFace)
                actions.append(key.toggledFace->action.expanded());
        }
    }
    return actions;
}

bool KeypadProfile::usesWebOrRecentActions() const
{
    return anyAction(*this, isWebOrRecent);
}

bool KeypadProfile::usesRecentFolders() const
{
    return anyAction(*this,
                     [](const KeypadAction& a) { return a.is<KeypadAction::RecentFolder>(); });
}

bool KeypadProfile::addsOrChangesScripts(const KeypadProfile& current) const
{
    QHash<QUuid, QMap<QString, KeypadAction>> known;
    for (const KeypadPage& page : current.pages) {
        for (const KeypadButton& key : page.buttons) {
            // The first key with a given id wins, matching the first-match rule of buttonByID.
            if (!known.contains(key.id))
                known.insert(key.id, key.scriptSlots());
        }
    }
    for (const KeypadPage& page : pages) {
        for (const KeypadButton& key : page.buttons) {
            const QMap<QString, KeypadAction> scripts = key.scriptSlots();
            // Keys without scripts are skipped, so removing scripts never makes this true.
            if (scripts.isEmpty())
                continue;
            // An id unknown to `current` gives an empty map, so every script on that key counts as
            // added.
            const QMap<QString, KeypadAction> before = known.value(key.id);
            for (auto it = scripts.cbegin(); it != scripts.cend(); ++it) {
                const auto old = before.constFind(it.key());
                // Whole actions are compared per slot. A script moved from long press to tap
                // counts, and so does any change inside a macro that holds a script, even to a
                // non-script step.
                if (old == before.cend() || *old != it.value())
                    return true;
            }
        }
    }
    return false;
}

KeypadProfile KeypadProfile::downgradedForProtocolV1() const
{
    // Works on a copy; this profile stays unchanged.
    KeypadProfile copy = *this;
    for (KeypadPage& page : copy.pages) {
        for (KeypadButton& key : page.buttons) {
            // The symbol is settled before the action is replaced, because afterwards the action
            // is an empty macro with its own default symbol. The long-press action has no face, so
            // it has no symbol to keep.
            keepDefaultSymbol(key.symbolName, key.action);
            key.action = key.action.downgradedForProtocolV1();
            if (key.longPressAction)
                key.longPressAction = key.longPressAction->downgradedForProtocolV1();
            if (key.toggledFace) {
                keepDefaultSymbol(key.toggledFace->symbolName, key.toggledFace->action);
                key.toggledFace->action = key.toggledFace->action.downgradedForProtocolV1();
            }
        }
    }
    return copy;
}

} // namespace vostrel
