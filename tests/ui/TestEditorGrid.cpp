/*
 * Drives EditorGrid on pages loaded from short layout strings, such as Main: a@0 | *Folder: b@1.
 * In these strings each entry is a title at a slot, | separates pages and * marks a folder. The
 * tests cover key size and placement for an area, which key shows in each slot, selection by
 * clicking, and the back key of folder pages. They also send drops of links, files and keys as
 * full drag event sequences and compare the store's layout afterwards. The grid redraws from the
 * store whenever its profile changes, so tests change the store and then read the grid.
 */
#include "ui/EditorGrid.h"

#include "EditorFixture.h"
#include "ui/EditorKey.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

// Lets std::optional<qint64> serve as a data column and be read back from the selectionChanged
// argument with value<>().
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestEditorGrid : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorFixture> m_env;
    // Built by showPage and destroyed in cleanup before m_env, whose store it was made from.
    std::unique_ptr<EditorGrid> m_grid;

    // Loads the layout into the fixture's store at the given size, then shows one page in a 700 ×
    // 500 grid; the grid is 4 × 3 unless a test asks otherwise.
    void showPage(const QString& layout, const QString& page, qint64 columns = 4, qint64 rows = 3)
    {
        m_env->load(layout, columns, rows);
        m_grid = std::make_unique<EditorGrid>(m_env->store, Workspace::system());
        m_grid->resize(700, 500);
        m_grid->setPageID(m_env->pageID(page));
        m_grid->show();
    }

    // Centre of a slot's key in grid coordinates; valid only for slots inside the grid, since
    // keyView returns null past it.
    QPoint centreOf(qint64 slot) const { return m_grid->keyView(slot)->geometry().center(); }

    // Sends a whole drag over `slot` and the drop there, as the window system does.
    DropResult dropOn(qint64 slot, QMimeData* data,
                      Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction,
                      Qt::KeyboardModifiers modifiers = {})
    {
        // Takes ownership of the QMimeData made by mimeFor and deletes it after the drag, which
        // only borrows it.
        std::unique_ptr<QMimeData> owned(data);
        return dragAndDrop(m_grid.get(), centreOf(slot), data, possible, modifiers);
    }

    QMimeData* mimeFor(const QString& payload)
    {
        auto* data = new QMimeData;
        const qsizetype colon = payload.indexOf(u':');
        const QString kind = payload.left(colon);
        const QString value = payload.mid(colon + 1);
        if (kind == u"urls") {
            QList<QUrl> urls;
            for (const QString& u : value.split(u' '))
                urls << QUrl(u);
            data->setUrls(urls);
        } else if (kind == u"files") {
            QList<QUrl> urls;
            for (const QString& name : value.split(u' ')) {
                const QString path = m_env->home.path() + u'/' + name;
                QFile(path).open(QIODevice::WriteOnly);
                urls << QUrl::fromLocalFile(path);
            }
            data->setUrls(urls);
        } else if (kind == u"key") {
            const KeypadButton* key = keyTitled(m_env->store.profile(), value);
            data->setText(key ? key->id.toString(QUuid::WithoutBraces) : QString());
        } else {
            data->setText(value);
        }
        return data;
    }

private Q_SLOTS:
    void init() { m_env = std::make_unique<EditorFixture>(); }
    void cleanup()
    {
        m_grid.reset();
        m_env.reset();
    }

    // The sides fit a margin of 24 round the keys and gaps of 14. For example, 500 wide over 4
    // columns gives (500 − 48 − 3·14)/4 = 102.5, under the height bound. 8 × 6 in 700 × 500 is
    // bound by height: (500 − 48 − 5·14)/6. 4 × 3 in 700 × 500 would allow more than 140 both
    // ways, so 140 is the cap. 40 wide for two columns leaves a negative width, which is returned
    // as 0.
    void keySide_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<qint64>("columns");
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<qreal>("side");
        QTest::newRow("largest side") << QSizeF(700, 500) << qint64(4) << qint64(3) << 140.0;
        QTest::newRow("width bound") << QSizeF(500, 500) << qint64(4) << qint64(3) << 102.5;
        QTest::newRow("height bound")
            << QSizeF(700, 500) << qint64(8) << qint64(6) << (500.0 - 48 - 70) / 6;
        QTest::newRow("too small: zero, not negative")
            << QSizeF(40, 300) << qint64(2) << qint64(1) << 0.0;
    }

    void keySide()
    {
        QFETCH(QSizeF, area);
        QFETCH(qint64, columns);
        QFETCH(qint64, rows);
        QFETCH(qreal, side);
        QCOMPARE(EditorGrid::keySide(area, columns, rows), side);
    }

    // The keys take the computed side and sit centred in the grid with their gaps.
    void layoutFollowsTheArea_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<qint64>("columns");
        QTest::addColumn<qint64>("rows");
        QTest::newRow("4 x 3, roomy") << QSize(900, 700) << qint64(4) << qint64(3);
        QTest::newRow("4 x 3, narrow") << QSize(500, 700) << qint64(4) << qint64(3);
        QTest::newRow("8 x 6") << QSize(700, 500) << qint64(8) << qint64(6);
        QTest::newRow("2 x 1") << QSize(369, 560) << qint64(2) << qint64(1);
    }

    // After the resize the grid recomputes its side with the same keySide; widget geometry is in
    // whole pixels, hence the half-pixel and one-pixel tolerances.
    void layoutFollowsTheArea()
    {
        QFETCH(QSize, area);
        QFETCH(qint64, columns);
        QFETCH(qint64, rows);
        showPage(u"Main: a@0"_s, u"Main"_s, columns, rows);
        m_grid->resize(area);
        const qreal side = EditorGrid::keySide(area, columns, rows);
        QCOMPARE(m_grid->side(), side);
        QRect bounds;
        for (qint64 slot = 0; slot < columns * rows; ++slot) {
            const QRect key = m_grid->keyView(slot)->geometry();
            QVERIFY(qAbs(key.width() - side) <= 0.5);
            QCOMPARE(key.width(), key.height());
            bounds |= key;
        }
        // The slot one past the last has no key view.
        QVERIFY(m_grid->keyView(columns * rows) == nullptr);
        const QRect first = m_grid->keyView(0)->geometry();
        const QRect second = m_grid->keyView(1)->geometry();
        // Neighbouring keys step by side plus EditorGrid::spacing, within a pixel.
        QVERIFY(qAbs(second.left() - first.left() - (side + EditorGrid::spacing)) <= 1);
        QVERIFY(qAbs(bounds.center().x() - area.width() / 2) <= 1);
        QVERIFY(qAbs(bounds.center().y() - area.height() / 2) <= 1);
        // The block stays centred and keeps its margin, 23 allowing a pixel for rounding.
        QVERIFY(bounds.left() >= 23 && bounds.top() >= 23);
    }

    void keysGoToTheirSlots()
    {
        // In a 4 × 3 grid the slots run 0 to 11; Other's key c is not on this page.
        showPage(u"Main: a@0 b@5 late@12 twin@5 | Other: c@1"_s, u"Main"_s);
        QCOMPARE(m_grid->keyView(0)->button()->title, u"a"_s);
        // Of two keys in one slot the first in stored order shows.
        QCOMPARE(m_grid->keyView(5)->button()->title, u"b"_s);
        QCOMPARE(m_grid->keyView(1)->button(), std::nullopt);
        // A key past the grid has no cell.
        QCOMPARE(m_grid->keyView(12), nullptr);

        m_grid->setPageID(m_env->pageID(u"Other"_s));
        QCOMPARE(m_grid->keyView(1)->button()->title, u"c"_s);
        QCOMPARE(m_grid->keyView(0)->button(), std::nullopt);
        // An empty slot 0 stays a normal cell on a page that is not a folder.
        QVERIFY(!m_grid->keyView(0)->isInert());
    }

    void gridFollowsTheStore()
    {
        showPage(u"Main: a@0"_s, u"Main"_s);
        KeypadProfile profile = m_env->store.profile();
        // Changing the store alone reaches the grid: a new key at 6 and a fifth column make 5 × 3
        // = 15 cells, so slot 14 exists and 15 does not.
        profile.putKey(textKey(6, u"new"_s), m_env->pageID(u"Main"_s));
        profile.columns = 5;
        m_env->store.applyProfile(profile);
        QCOMPARE(m_grid->keyView(6)->button()->title, u"new"_s);
        QVERIFY(m_grid->keyView(14) != nullptr);
        QCOMPARE(m_grid->keyView(15), nullptr);
    }

    // Clicking a key or an empty slot selects that slot; the ground between keys, a key's
    // rounded-off corner and a folder's back key clear the selection.
    void clicksSelect_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<std::optional<qint64>>("selection");
        QTest::newRow("a key") << u"key 6"_s << std::optional<qint64>(6);
        QTest::newRow("an empty slot") << u"key 7"_s << std::optional<qint64>(7);
        QTest::newRow("the ground between keys") << u"ground"_s << std::optional<qint64>();
        QTest::newRow("a key's corner, outside its rounding")
            << u"corner 6"_s << std::optional<qint64>();
        QTest::newRow("the back key of a folder") << u"back"_s << std::optional<qint64>();
    }

    void clicksSelect()
    {
        QFETCH(QString, where);
        QFETCH(std::optional<qint64>, selection);
        showPage(u"Main: a@6 | *Folder: b@2"_s, u"Main"_s);
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
        // Starting from slot 2 makes every row a change, so exactly one selectionChanged is
        // expected.
        m_grid->setSelection(2);
        QSignalSpy changes(m_grid.get(), &EditorGrid::selectionChanged);

        // Clicks go where the window system sends them: to the widget under
        // the pointer, passed on to the grid when that widget declines.
        QPoint at;
        if (where == u"ground") {
            // Five pixels up and left of slot 0 lands in the margin, outside any key.
            at = m_grid->keyView(0)->geometry().topLeft() - QPoint(5, 5);
        } else if (where == u"back") {
            m_grid->setPageID(m_env->pageID(u"Folder"_s));
            at = centreOf(0);
        } else {
            const qint64 slot = where.section(u' ', 1).toLongLong();
            // Two pixels in from a key's top-left is inside its rectangle but outside its rounded
            // corner.
            at = where.startsWith(u"corner")
                     ? m_grid->keyView(slot)->geometry().topLeft() + QPoint(2, 2)
                     : centreOf(slot);
        }
        // childAt gives the deepest widget at the point; with none, the grid takes the click
        // itself, and mapFrom turns the point into that widget's coordinates.
        QWidget* target = m_grid->childAt(at);
        if (!target)
            target = m_grid.get();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(m_grid.get(), at));
        QCOMPARE(m_grid->selection(), selection);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.first().first().value<std::optional<qint64>>(), selection);
        // Only the selected slot shows as selected; 12 covers every slot of the 4 × 3 grid.
        for (qint64 slot = 0; slot < 12; ++slot)
            QCOMPARE(m_grid->keyView(slot)->isSelected(), selection == slot);
    }

    void folderPageShowsTheBackKey()
    {
        showPage(u"Main: a@0 | *Folder: b@1"_s, u"Folder"_s);
        // Slot 0 of a folder page is filled by the grid, not the store: an inert key titled Back
        // whose action goes to the folder's own page.
        EditorKey* back = m_grid->keyView(0);
        QVERIFY(back->isInert());
        QCOMPARE(back->button()->title, u"Back"_s);
        QCOMPARE(back->button()->symbolName, u"chevron.backward"_s);
        QCOMPARE(back->button()->action,
                 KeypadAction(KeypadAction::GoToPage{m_env->pageID(u"Folder"_s)}));
        QCOMPARE(back->toolTip(), u"This slot always shows the back key inside folders."_s);
        // Selecting slot 0 there marks nothing.
        m_grid->setSelection(0);
        QVERIFY(!back->isSelected());
        // The back key was never stored.
        QCOMPARE(m_env->layout(), u"Main: a@0 | *Folder: b@1"_s);
    }

    // Each row gives the layout after the drop and the slot then selected. Links are titled by
    // host, mailto by the whole link, and files by name, with only the first of several used. A
    // key moves to an empty slot, swaps with another key, and stays put on its own slot or when it
    // belongs to another page. Text that names no key changes nothing and selects nothing.
    void drops_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("page");
        QTest::addColumn<qint64>("slot");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<std::optional<qint64>>("selection");

        const QString main = u"Main: a@2 b@5 | *Folder: c@1"_s;
        QTest::newRow("web link on an empty slot")
            << main << u"Main"_s << qint64(7) << u"urls:https://www.example.org/news"_s
            << u"Main: a@2 b@5 www.example.org@7 | *Folder: c@1"_s << std::optional<qint64>(7);
        QTest::newRow("mail link: titled with the whole link")
            << main << u"Main"_s << qint64(0) << u"urls:mailto:me@example.org"_s
            << u"Main: a@2 b@5 mailto:me@example.org@0 | *Folder: c@1"_s
            << std::optional<qint64>(0);
        QTest::newRow("link replaces the key in the slot")
            << main << u"Main"_s << qint64(5) << u"urls:https://example.org"_s
            << u"Main: a@2 example.org@5 | *Folder: c@1"_s << std::optional<qint64>(5);
        QTest::newRow("a file") << main << u"Main"_s << qint64(3) << u"files:notes.txt"_s
                                << u"Main: a@2 b@5 notes.txt@3 | *Folder: c@1"_s
                                << std::optional<qint64>(3);
        QTest::newRow("three files: only the first")
            << main << u"Main"_s << qint64(3) << u"files:one.txt two.txt three.txt"_s
            << u"Main: a@2 b@5 one.txt@3 | *Folder: c@1"_s << std::optional<qint64>(3);
        QTest::newRow("key onto an empty slot")
            << main << u"Main"_s << qint64(7) << u"key:a"_s << u"Main: a@7 b@5 | *Folder: c@1"_s
            << std::optional<qint64>(7);
        QTest::newRow("key onto another key: they swap")
            << main << u"Main"_s << qint64(5) << u"key:a"_s << u"Main: a@5 b@2 | *Folder: c@1"_s
            << std::optional<qint64>(5);
        QTest::newRow("key onto its own slot: selected, nothing moves")
            << main << u"Main"_s << qint64(2) << u"key:a"_s << main << std::optional<qint64>(2);
        QTest::newRow("key of another page: nothing moves, slot selected")
            << main << u"Main"_s << qint64(7) << u"key:c"_s << main << std::optional<qint64>(7);
        QTest::newRow("text that is no key identifier")
            << main << u"Main"_s << qint64(7) << u"text:hello"_s << main << std::optional<qint64>();
        QTest::newRow("folder key onto a free slot of the folder")
            << main << u"Folder"_s << qint64(4) << u"key:c"_s << u"Main: a@2 b@5 | *Folder: c@4"_s
            << std::optional<qint64>(4);
    }

    void drops()
    {
        QFETCH(QString, layout);
        QFETCH(QString, page);
        QFETCH(qint64, slot);
        QFETCH(QString, payload);
        QFETCH(QString, expected);
        QFETCH(std::optional<qint64>, selection);
        showPage(layout, page);
        QSignalSpy changes(&m_env->store, &ProfileStore::profileChanged);

        // Every row is accepted as a copy, even those that change nothing.
        const DropResult result = dropOn(slot, mimeFor(payload));
        QVERIFY(result.accepted);
        QCOMPARE(result.action, Qt::CopyAction);
        QCOMPARE(m_env->layout(), expected);
        QCOMPARE(m_grid->selection(), selection);
        // profileChanged fires once for a change and not at all when the layout stays the same.
        QCOMPARE(changes.count(), expected == layout ? 0 : 1);
        // The drop-target mark is cleared once the drop lands.
        QCOMPARE(m_grid->dropTarget(), std::nullopt);
        // What the grid shows is what the store holds.
        const std::optional<KeypadButton> shown = m_grid->keyView(slot)->button();
        // Rows that change nothing may leave the slot empty, so the shown key is checked only when
        // something landed.
        if (expected != layout)
            QCOMPARE(shown->position, slot);
    }

    void dropNotOnTheBackKey()
    {
        showPage(u"Main: a@2 | *Folder: c@1"_s, u"Folder"_s);
        QSignalSpy changes(&m_env->store, &ProfileStore::profileChanged);
        // Slot 0 of a folder refuses both a key and a link, so neither the store nor the selection
        // changes.
        for (const QString payload : {u"key:c"_s, u"urls:https://example.org"_s}) {
            const DropResult result = dropOn(0, mimeFor(payload));
            QVERIFY(!result.accepted);
        }
        QCOMPARE(changes.count(), 0);
        QCOMPARE(m_grid->selection(), std::nullopt);
    }

    // A drop from another program is taken as a copy: a file manager asked
    // to move never deletes what was dropped.
    void dropsAreCopies_data()
    {
        QTest::addColumn<int>("possible");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("action");
        const int copyMove = int(Qt::CopyAction | Qt::MoveAction);
        QTest::newRow("copy offered") << int(Qt::CopyAction) << 0 << true << int(Qt::CopyAction);
        // Shift asks for a move, yet with copy offered the drop is taken as a copy; a move-only
        // source is refused; a link-only source is accepted as a link.
        QTest::newRow("move asked for, copy offered")
            << copyMove << int(Qt::ShiftModifier) << true << int(Qt::CopyAction);
        QTest::newRow("move only: refused") << int(Qt::MoveAction) << 0 << false << 0;
        QTest::newRow("link only") << int(Qt::LinkAction) << 0 << true << int(Qt::LinkAction);
    }

    void dropsAreCopies()
    {
        QFETCH(int, possible);
        QFETCH(int, modifiers);
        QFETCH(bool, accepted);
        QFETCH(int, action);
        showPage(u"Main: a@2"_s, u"Main"_s);
        const QString before = m_env->layout();
        const DropResult result =
            dropOn(4, mimeFor(u"files:report.pdf"_s), Qt::DropActions(possible),
                   Qt::KeyboardModifiers(modifiers));
        QCOMPARE(result.accepted, accepted);
        if (accepted) {
            QCOMPARE(int(result.action), action);
            // Whichever action is taken, the file becomes a key titled report.pdf at slot 4.
            QCOMPARE(m_env->layout(), u"Main: a@2 report.pdf@4"_s);
        } else {
            QCOMPARE(m_env->layout(), before);
        }
    }

    void dropTargetFollowsTheDrag()
    {
        showPage(u"Main: a@2"_s, u"Main"_s);
        std::unique_ptr<QMimeData> data(mimeFor(u"urls:https://example.org"_s));
        const Qt::DropActions copy = Qt::CopyAction;
        // Events are sent directly, so the drop target can be checked after each step of one drag.
        QDragEnterEvent enter(centreOf(3), copy, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_grid.get(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(m_grid->dropTarget(), 3);
        QVERIFY(m_grid->keyView(3)->isDropTarget());

        QDragMoveEvent next(centreOf(4), copy, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_grid.get(), &next);
        QCOMPARE(m_grid->dropTarget(), 4);
        QVERIFY(!m_grid->keyView(3)->isDropTarget());

        // Between the keys nothing can land.
        const QPoint gap = m_grid->keyView(4)->geometry().topLeft() - QPoint(7, 0);
        QDragMoveEvent between(gap, copy, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_grid.get(), &between);
        QVERIFY(!between.isAccepted());
        // The refusal also clears the mark left on slot 4.
        QCOMPARE(m_grid->dropTarget(), std::nullopt);

        // Slot 4 is targeted again first, so the leave below is seen clearing a real target.
        QCoreApplication::sendEvent(m_grid.get(), &next);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(m_grid.get(), &leave);
        QCOMPARE(m_grid->dropTarget(), std::nullopt);
        QVERIFY(!m_grid->keyView(4)->isDropTarget());
    }

    // A drop changes the profile the store holds when it lands, with what
    // arrived from elsewhere since the grid last drew kept.
    void dropAppliesToTheStoreAsItIsNow()
    {
        showPage(u"Main: a@2"_s, u"Main"_s);
        QSignalSpy changes(m_grid.get(), &EditorGrid::selectionChanged);
        KeypadProfile fromDevice = m_env->store.profile();
        fromDevice.putKey(textKey(9, u"device"_s), m_env->pageID(u"Main"_s));
        // The device key reaches the store after the grid drew, standing for a change from
        // elsewhere.
        m_env->store.applyProfile(fromDevice);

        QVERIFY(dropOn(6, mimeFor(u"urls:https://example.org"_s)).accepted);
        QCOMPARE(m_env->layout(), u"Main: a@2 device@9 example.org@6"_s);
        // Saved to the library file as well.
        ProfileStore reloaded(m_env->preferences, Workspace::system(), PresetCatalogue{});
        QCOMPARE(layoutOf(reloaded.profile()), u"Main: a@2 device@9 example.org@6"_s);
    }
};

QTEST_MAIN(TestEditorGrid)
#include "TestEditorGrid.moc"
