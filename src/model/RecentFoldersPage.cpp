// The Recent Folders page of an app profile: a folder page whose keys open the
// folders recently worked in with the profile's app, and a key on a regular
// page that opens it.

#include "model/GridCapacity.h"
#include "model/KeypadProfile.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

namespace vostrel {

namespace {

constexpr qint64 maxFolderKeys = 6;

QString recentFoldersName()
{
    return QCoreApplication::translate("Vostrel", "Recent Folders");
}

KeypadButton folderKey(qint64 rank)
{
    KeypadButton key;
    key.id = QUuid::createUuid();
    // Slot 0 of a folder page belongs to the back key.
    key.position = rank + 1;
    key.title = QCoreApplication::translate("Vostrel", "Folder %1").arg(rank + 1);
    key.action = KeypadAction::RecentFolder{rank, false};
    key.longPressAction = KeypadAction::RecentFolder{rank, true};
    return key;
}

// The lowest slot below `capacity` that no key of the page holds.
std::optional<qint64> lowestFreeSlot(const KeypadPage& page, qint64 capacity)
{
    QSet<qint64> taken;
    for (const KeypadButton& key : page.buttons)
        taken.insert(key.position);
    qint64 slot = 0;
    while (taken.contains(slot))
        ++slot;
    if (slot < capacity)
        return slot;
    return std::nullopt;
}

} // namespace

void KeypadProfile::addRecentFolders(bool replaceLastIfFull)
{
    if (usesRecentFolders())
        return;
    const std::optional<qint64> capacity = usableGridCapacity(columns, rows, 2);
    if (!capacity)
        return;

    KeypadPage folder{QUuid::createUuid(), recentFoldersName(), {}, true};
    const qint64 count = std::min(*capacity - 1, maxFolderKeys);
    for (qint64 rank = 0; rank < count; ++rank)
        folder.buttons.append(folderKey(rank));
    pages.append(folder);

    KeypadButton opener;
    opener.id = QUuid::createUuid();
    opener.title = recentFoldersName();
    opener.symbolName = QStringLiteral("clock.arrow.circlepath");
    opener.tint = KeypadColor{0.1, 0.72, 0.8};
    opener.action = KeypadAction::OpenFolder{folder.id};

    const auto first =
        std::find_if(pages.cbegin(), pages.cend(), [](const KeypadPage& p) { return !p.isFolder; });
    if (first == pages.cend())
        return;
    const qsizetype firstRegular = first - pages.cbegin();
    const QUuid firstRegularID = first->id;
    for (qsizetype i = firstRegular; i < pages.size(); ++i) {
        const KeypadPage& page = pages.at(i);
        if (page.isFolder)
            continue;
        if (const std::optional<qint64> slot = lowestFreeSlot(page, *capacity)) {
            opener.position = *slot;
            putKey(opener, page.id);
            return;
        }
    }
    if (replaceLastIfFull) {
        opener.position = *capacity - 1;
        putKey(opener, firstRegularID);
        return;
    }
    opener.position = 0;
    pages.insert(firstRegular + 1,
                 KeypadPage{QUuid::createUuid(), recentFoldersName(), {opener}, false});
}

} // namespace vostrel
