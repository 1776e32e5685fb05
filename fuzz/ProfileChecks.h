#pragma once

// What the program does with a profile that came from outside (a device's
// edit, an import, a library file), run on a decoded profile with the
// expectations that must hold for any of them.

#include "FuzzTarget.h"

#include "model/GridCapacity.h"
#include "model/KeypadProfile.h"
#include "model/ProfileStore.h"
#include "server/KeypadServer.h"

#include <QSet>

namespace vostrel::fuzz {

// Writing it back and reading that again gives the same profile, in both forms.
inline void expectRoundTrip(const KeypadProfile& profile)
{
    for (const JsonFormat format : {JsonFormat::compact, JsonFormat::indented}) {
        const QByteArray written = encodeDocument(profile, format);
        const KeypadProfile again = decodeDocument<KeypadProfile>(written);
        FUZZ_EXPECT(again == profile);
        FUZZ_EXPECT(qHash(again) == qHash(profile));
        FUZZ_EXPECT(encodeDocument(again, format) == written);
    }
}

inline bool hasUniqueKeyIDs(const KeypadProfile& profile)
{
    QSet<QUuid> seen;
    for (const KeypadPage& page : profile.pages) {
        for (const KeypadButton& key : page.buttons) {
            if (seen.contains(key.id))
                return false;
            seen.insert(key.id);
        }
    }
    return true;
}

inline void exerciseProfile(const KeypadProfile& profile)
{
    expectRoundTrip(profile);

    // The checks a device's edit and an import go through.
    const std::optional<QString> layout = KeypadServer::layoutProblem(profile);
    const std::optional<QString> refusal = ProfileStore::importRefusal(profile);
    if (!layout)
        FUZZ_EXPECT(!refusal || !profile.fitsInOneMessage());
    (void)profile.fitsInOneMessage();

    // What is sent to devices of protocol version 1.
    const KeypadProfile downgraded = profile.downgradedForProtocolV1();
    FUZZ_EXPECT(!downgraded.usesWebOrRecentActions());
    expectRoundTrip(downgraded);

    // The script check of a device's edit: a profile adds nothing to itself.
    (void)profile.addsOrChangesScripts(KeypadProfile::makeDefault());
    if (hasUniqueKeyIDs(profile))
        FUZZ_EXPECT(!profile.addsOrChangesScripts(profile));
    (void)profile.allActions();
    (void)profile.usesRecentFolders();

    // Edits in the editor: whatever the grid, they keep their guards.
    KeypadProfile edited = profile;
    if (!edited.pages.isEmpty()) {
        const KeypadPage& first = edited.pages.constFirst();
        const QUuid pageID = first.id;
        if (!first.buttons.isEmpty()) {
            KeypadButton key = first.buttons.constLast();
            edited.moveKey(key.id, 0, pageID);
            key.position = qint64((quint64(profile.columns) * 2 + quint64(profile.rows)) % 97);
            edited.putKey(key, pageID);
            edited.removeKeysAtPosition(key.position, pageID);
        }
    }
    edited.appendFolderPage(QUuid::createUuid());
    edited.addRecentFolders(profile.pages.size() % 2 == 0);
    (void)edited.countKeysOutsideGrid(profile.rows, profile.columns);

    // A smaller grid moves the keys that no longer fit onto new pages.
    KeypadProfile shrunk = profile;
    const auto smaller = [](qint64 value, qint64 least, qint64 most) {
        const qint64 bounded = qBound(least, value, most);
        return bounded > least ? bounded - 1 : bounded;
    };
    shrunk.columns = smaller(profile.columns, KeypadProfile::minColumns, KeypadProfile::maxColumns);
    shrunk.rows = smaller(profile.rows, KeypadProfile::minRows, KeypadProfile::maxRows);
    shrunk.repaginate();
    FUZZ_EXPECT(shrunk.countKeysOutsideGrid(shrunk.columns, shrunk.rows) == 0);
}

} // namespace vostrel::fuzz
