/*
 * Tests addRecentFolders, which adds a folder page of recent-folder keys to a KeypadProfile plus a
 * key on a regular page that opens it. Each case builds a profile from a layout string with
 * profileFromLayout and a column and row count, calls addRecentFolders, and compares layoutOf of
 * the result with an expected string. In these strings "|" separates pages, a leading "*" marks a
 * folder page, "title@n" is a key at slot n, and spaces in key titles appear as underscores.
 * Profiles whose grid cannot hold the page, or that already use recent folders, must come back
 * equal to their input.
 */
#include "model/KeypadProfile.h"
#include "support/ProfileLayout.h"

#include <QSet>
#include <QTest>

#include <functional>
#include <limits>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

using Edit = std::function<void(KeypadButton&)>;

// Expected folder page when the grid has at least seven slots: six keys in slots 1 to 6, with slot
// 0 never used.
const QString sixFolders =
    u"*Recent Folders: Folder_1@1 Folder_2@2 Folder_3@3 Folder_4@4 Folder_5@5 Folder_6@6"_s;

// A recent-folder action that the last test plants in a key so that the profile counts as already
// using recent folders.
const KeypadAction recent = KeypadAction::RecentFolder{3, true};

// Wraps an action in a macro step with a fresh id, so each step in the nested macros below is
// distinct.
MacroStep step(const KeypadAction& action)
{
    return MacroStep{QUuid::createUuid(), action, 0};
}

} // namespace

// Registers the std::function type so that QTest can hold it in a data column.
Q_DECLARE_METATYPE(Edit)

class TestRecentFoldersPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folderPageAndOpeningKey()
    {
        // On this 4 x 3 grid Main holds slots 0, 1 and 3, so slot 2 is its lowest free slot and
        // gets the opening key.
        KeypadProfile profile = profileFromLayout(u"Main: a@0 b@1 c@3 | *F: d@1"_s, 4, 3);
        const KeypadProfile before = profile;
        profile.addRecentFolders(false);

        QCOMPARE(layoutOf(profile),
                 u"Main: a@0 b@1 c@3 Recent_Folders@2 | *F: d@1 | "_s + sixFolders);
        // The second page is the existing folder page F, which must stay in place and unchanged;
        // the new folder page goes after it, at the end.
        QCOMPARE(profile.pages.first(2).last(), before.pages.last());

        const KeypadPage& folder = profile.pages.last();
        QVERIFY(folder.isFolder);
        for (qsizetype i = 0; i < folder.buttons.size(); ++i) {
            const KeypadButton& b = folder.buttons[i];
            KeypadButton expected;
            expected.id = b.id;
            // Key i sits at slot i + 1, because slot 0 of the folder page is left empty.
            expected.position = i + 1;
            expected.title = u"Folder %1"_s.arg(i + 1);
            expected.action = KeypadAction::RecentFolder{i, false};
            expected.longPressAction = KeypadAction::RecentFolder{i, true};
            QCOMPARE(b, expected);
        }

        // The opening key is added as the last button of the first page.
        const KeypadButton& opener = profile.pages[0].buttons.last();
        KeypadButton expected;
        expected.id = opener.id;
        expected.position = 2;
        expected.title = u"Recent Folders"_s;
        expected.symbolName = u"clock.arrow.circlepath"_s;
        expected.tint = KeypadColor{0.1, 0.72, 0.8};
        expected.action = KeypadAction::OpenFolder{folder.id};
        QCOMPARE(opener, expected);

        QSet<QUuid> ids{folder.id, opener.id};
        for (const KeypadButton& b : folder.buttons)
            ids.insert(b.id);
        for (const KeypadPage& page : before.pages)
            QVERIFY(!ids.contains(page.id));
        // Two page-level ids plus six key ids give 8 only if every new id is distinct; the loop
        // above checks that none reuses an old page id.
        QCOMPARE(ids.size(), 8);
        QVERIFY(!ids.contains(QUuid()));

        // The profile now uses recent folders: a second call changes nothing.
        QVERIFY(profile.usesRecentFolders());
        // A second call, even with replaceLastIfFull set, must leave the profile equal to this
        // copy.
        const KeypadProfile once = profile;
        profile.addRecentFolders(true);
        QCOMPARE(profile, once);
    }

    void placement_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<qint64>("columns");
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<bool>("replaceLastIfFull");
        QTest::addColumn<QString>("expected");

        const QString full = u"Main: a@0 b@1 c@2 d@3 | *F: x@1 | Two: e@3 f@2 g@1 h@0"_s;
        const QString threeFolders = u"*Recent Folders: Folder_1@1 Folder_2@2 Folder_3@3"_s;

        // The folder page gets min(6, columns x rows - 1) keys: a 2 x 2 grid has 4 slots, so 3
        // keys.
        QTest::newRow("free slot on the first page")
            << u"Main: a@0 b@1 c@3 | Two:"_s << 2LL << 2LL << true
            << u"Main: a@0 b@1 c@3 Recent_Folders@2 | Two: | "_s + threeFolders;
        // A folder page is passed over when picking where the opening key goes, and Main's lowest
        // free slot is 1.
        QTest::newRow("first regular page after a folder page")
            << u"*F: x@1 | Main: a@0 b@2"_s << 2LL << 2LL << false
            << u"*F: x@1 | Main: a@0 b@2 Recent_Folders@1 | "_s + threeFolders;
        // On the 3 x 2 grid Main fills all 6 slots, so the key lands in Two's lowest free slot, 4.
        // The folder page has 6 - 1 = 5 keys.
        QTest::newRow("lowest free slot of a later page")
            << u"Main: a@0 b@1 c@2 d@3 e@4 f@5 | *F: | Two: g@0 h@1 i@2 j@3 k@5"_s << 3LL << 2LL
            << false
            << u"Main: a@0 b@1 c@2 d@3 e@4 f@5 | *F: | Two: g@0 h@1 i@2 j@3 k@5 "
               "Recent_Folders@4 | *Recent Folders: Folder_1@1 Folder_2@2 Folder_3@3 Folder_4@4 "
               "Folder_5@5"_s;
        // With every slot taken and replaceLastIfFull set, the key at the first page's last slot
        // (d@3) is replaced.
        QTest::newRow("all full, last slot replaced")
            << full << 2LL << 2LL << true
            << u"Main: a@0 b@1 c@2 Recent_Folders@3 | *F: x@1 | Two: e@3 f@2 g@1 h@0 | "_s +
                   threeFolders;
        // Without replacement, a new regular page is inserted right after Main and holds the
        // opening key at slot 0.
        QTest::newRow("all full, page of its own after the first regular page")
            << full << 2LL << 2LL << false
            << u"Main: a@0 b@1 c@2 d@3 | Recent Folders: Recent_Folders@0 | *F: x@1 | "
               "Two: e@3 f@2 g@1 h@0 | "_s +
                   threeFolders;
        // On a 2 x 1 grid only slots 0 and 1 exist, so b@9 leaves slot 1 free.
        QTest::newRow("keys outside the grid do not hold slots")
            << u"Main: a@0 b@9"_s << 2LL << 1LL << false
            << u"Main: a@0 b@9 Recent_Folders@1 | *Recent Folders: Folder_1@1"_s;
        QTest::newRow("2 x 1 grid, full")
            << u"Main: a@0 b@1"_s << 2LL << 1LL << false
            << u"Main: a@0 b@1 | Recent Folders: Recent_Folders@0 | *Recent Folders: Folder_1@1"_s;
        QTest::newRow("3 x 1 grid")
            << u"Main: a@0"_s << 3LL << 1LL << false
            << u"Main: a@0 Recent_Folders@1 | *Recent Folders: Folder_1@1 Folder_2@2"_s;
        QTest::newRow("8 x 6 grid: six folder keys")
            << u"Main: a@0"_s << 8LL << 6LL << false
            << u"Main: a@0 Recent_Folders@1 | "_s + sixFolders;
        // With no regular page, only the folder page is appended and no opening key is made.
        QTest::newRow("no regular page: the folder page alone")
            << u"*F: x@1"_s << 4LL << 3LL << true << u"*F: x@1 | "_s + sixFolders;
        // One slot leaves room for no folder keys, so the profile is left as it was.
        QTest::newRow("1 x 1 grid is too small") << u"Main: a@0"_s << 1LL << 1LL << true << u""_s;
        QTest::newRow("grid without slots") << u"Main: a@0"_s << 0LL << 4LL << true << u""_s;
        QTest::newRow("negative grid") << u"Main: a@0"_s << -4LL << 3LL << true << u""_s;
        // columns x rows overflows 64 bits here, and the profile must still come back unchanged.
        QTest::newRow("grid beyond 64 bits")
            << u"Main: a@0"_s << std::numeric_limits<qint64>::max() << 3LL << true << u""_s;
    }

    void placement()
    {
        QFETCH(QString, layout);
        QFETCH(qint64, columns);
        QFETCH(qint64, rows);
        QFETCH(bool, replaceLastIfFull);
        QFETCH(QString, expected);

        const KeypadProfile before = profileFromLayout(layout, columns, rows);
        KeypadProfile profile = before;
        profile.addRecentFolders(replaceLastIfFull);
        // An empty expected layout means addRecentFolders must not touch the profile.
        if (expected.isEmpty()) {
            QCOMPARE(profile, before);
            return;
        }
        QCOMPARE(layoutOf(profile), expected);
        // Keys that stay are untouched; the opening key opens the new folder page.
        for (const KeypadPage& page : profile.pages) {
            for (const KeypadButton& b : page.buttons) {
                // keyTitled finds a key of the old profile by title, or returns null for new keys.
                // A replaced key no longer appears, so it is not compared.
                if (const KeypadButton* old = keyTitled(before, b.title))
                    QCOMPARE(b, *old);
            }
        }
        // There is no opening key when the profile has no regular page.
        if (const KeypadButton* opener = keyTitled(profile, u"Recent Folders"_s)) {
            QCOMPARE(opener->action,
                     KeypadAction(KeypadAction::OpenFolder{profile.pages.last().id}));
        }
    }

    void profilesUsingRecentFoldersAreLeftAlone_data()
    {
        QTest::addColumn<Edit>("edit");

        QTest::newRow("tap") << Edit([](KeypadButton& b) { b.action = recent; });
        QTest::newRow("long press") << Edit([](KeypadButton& b) { b.longPressAction = recent; });
        QTest::newRow("toggled face") << Edit([](KeypadButton& b) {
            b.toggledFace = KeyFace{u"on"_s, std::nullopt, std::nullopt, recent};
        });
        // The old action stays as the first step, and the recent-folder action appears only inside
        // an inner macro, so finding it needs a recursive search.
        QTest::newRow("inside nested macros") << Edit([](KeypadButton& b) {
            b.action =
                KeypadAction::Macro{{step(b.action), step(KeypadAction::Macro{{step(recent)}})}};
        });
    }

    void profilesUsingRecentFoldersAreLeftAlone()
    {
        QFETCH(Edit, edit);
        KeypadProfile profile = profileFromLayout(u"Main: a@0 | *F: b@1"_s, 4, 3);
        // The edit goes to the only key of folder page F, so use found on a folder page also
        // counts.
        edit(profile.pages[1].buttons[0]);
        const KeypadProfile before = profile;
        profile.addRecentFolders(true);
        QCOMPARE(profile, before);
    }
};

QTEST_GUILESS_MAIN(TestRecentFoldersPage)
#include "TestRecentFoldersPage.moc"
