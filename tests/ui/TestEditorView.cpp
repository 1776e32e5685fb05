/*
 * Tests EditorView as it sits inside an EditorWindow, driven through EditorFixture's layout
 * strings, where "|" separates pages and "title@slot" places a key. The view holds a chosen page
 * (pageID, which may be unset or name a page the profile no longer has), the page actually shown
 * (resolvedPageID, the chosen page if it exists, otherwise the first page) and a selected slot.
 * The tests check which store changes clear the selection and which keep it, and how the grid,
 * sidebar, page list and inspector follow. open() loads a layout, builds and shows the window over
 * the fixture's store and waits until it is exposed, so later checks see laid-out widgets.
 */
#include "ui/EditorView.h"

#include "EditorFixture.h"
#include "ui/EditorGrid.h"
#include "ui/EditorKey.h"
#include "ui/EditorWindow.h"
#include "ui/PageList.h"
#include "ui/PageSidebar.h"

#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

// Registers std::optional<qint64> with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestEditorView : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorFixture> m_env;
    std::unique_ptr<EditorWindow> m_window;

    // Valid only after open() has created the window.
    EditorView* view() const { return m_window->editorView(); }

    // The window is built after the layout is loaded into the store. A failing QVERIFY here
    // returns only from open(), not from the calling test.
    void open(const QString& layout)
    {
        m_env->load(layout);
        m_window = std::make_unique<EditorWindow>(m_env->store);
        m_window->resize(1100, 700);
        m_window->present();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Returns an empty string for a slot whose key view holds no button.
    QString shownTitle(qint64 slot) const
    {
        const std::optional<KeypadButton> key = view()->grid()->keyView(slot)->button();
        return key ? key->title : QString();
    }

private Q_SLOTS:
    void init() { m_env = std::make_unique<EditorFixture>(); }
    void cleanup()
    {
        // The window was built over the fixture's store, so it goes first.
        m_window.reset();
        m_env.reset();
    }

    // With nothing chosen, pageID is null while the first page, Main, is shown; the page list
    // highlights nothing because nothing has been chosen.
    void firstAppearance()
    {
        open(u"Main: a@0 | *Media: m@1"_s);
        QCOMPARE(m_window->windowTitle(), u"Vostrel Editor"_s);
        QCOMPARE(view()->pageID(), std::nullopt);
        QCOMPARE(view()->selection(), std::nullopt);
        QCOMPARE(view()->resolvedPageID(), m_env->pageID(u"Main"_s));
        QCOMPARE(view()->grid()->pageID(), m_env->pageID(u"Main"_s));
        QCOMPARE(shownTitle(0), u"a"_s);
        QCOMPARE(view()->sidebar()->pageList()->highlightedPage(), std::nullopt);
        QVERIFY(view()->isSidebarShown());
        QVERIFY(view()->inspectorArea()->isVisible());
    }

    // Counts selectionChanged emissions: one for the click on slot 0, a second when choosing Media
    // clears the selection.
    void choosingAPageClearsTheSelection()
    {
        open(u"Main: a@0 | *Media: m@1"_s);
        QSignalSpy selections(view(), &EditorView::selectionChanged);
        // A click on a key selects it.
        QTest::mouseClick(view()->grid()->keyView(0), Qt::LeftButton);
        QCOMPARE(view()->selection(), 0);
        QCOMPARE(selections.count(), 1);

        QWidget* row = view()->sidebar()->pageList()->row(m_env->pageID(u"Media"_s));
        // The row is clicked 12 pixels from its left edge, at half its height.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(12, row->height() / 2));
        QCOMPARE(view()->pageID(), m_env->pageID(u"Media"_s));
        QCOMPARE(view()->resolvedPageID(), m_env->pageID(u"Media"_s));
        QCOMPARE(view()->selection(), std::nullopt);
        QCOMPARE(selections.count(), 2);
        QCOMPARE(shownTitle(1), u"m"_s);
        // On Media, slot 0 is inert rather than holding a key.
        QVERIFY(view()->grid()->keyView(0)->isInert());

        // Adding a page chooses it, and shows it empty.
        view()->setSelection(3);
        view()->sidebar()->addPage();
        // The added page is appended last, and it is this page that becomes the shown one.
        QCOMPARE(view()->resolvedPageID(), m_env->store.profile().pages.last().id);
        QCOMPARE(view()->selection(), std::nullopt);
        QCOMPARE(shownTitle(0), QString());
    }

    // Another profile becoming current clears the selection; the chosen page
    // stays chosen and is shown only if the new profile has it.
    void anotherProfile_data()
    {
        QTest::addColumn<bool>("samePages");
        QTest::newRow("pages of its own") << false;
        QTest::newRow("a page with the chosen identifier") << true;
    }

    // The selection is always cleared, while pageID keeps pointing at the old Second page even
    // when the new profile lacks it. createProfile copies the default profile, so its pages keep
    // the same identifiers and Second stays shown; load() brings pages of its own, so the view
    // falls back to their first page and the list highlights nothing.
    void anotherProfile()
    {
        QFETCH(bool, samePages);
        open(u"Main: a@0 | Second: b@0"_s);
        const QUuid second = m_env->pageID(u"Second"_s);
        view()->setPageID(second);
        view()->setSelection(5);

        if (samePages) {
            // A new app profile starts as a copy of the default one.
            m_env->store.createProfile(u"org.example.App"_s, u"App"_s);
        } else {
            m_env->load(u"Other: o@0 | Second: s@0"_s);
        }
        QCOMPARE(view()->selection(), std::nullopt);
        QCOMPARE(view()->pageID(), second);
        if (samePages) {
            QCOMPARE(view()->resolvedPageID(), second);
            QCOMPARE(view()->sidebar()->pageList()->highlightedPage(), second);
            QCOMPARE(shownTitle(0), u"b"_s);
        } else {
            QCOMPARE(view()->resolvedPageID(), m_env->store.profile().pages.first().id);
            QCOMPARE(view()->sidebar()->pageList()->highlightedPage(), std::nullopt);
            QCOMPARE(shownTitle(0), u"o"_s);
        }
    }

    // A device deletes the shown page: the first page shows, and the selection
    // now stands for the same slot there.
    void shownPageDisappears()
    {
        open(u"Main: a@0 b@4 | Second: c@0"_s);
        const QUuid second = m_env->pageID(u"Second"_s);
        view()->setPageID(second);
        view()->setSelection(4);
        KeypadProfile fromDevice = m_env->store.profile();
        fromDevice.pages.removeLast();
        m_env->store.applyProfile(fromDevice);

        QCOMPARE(view()->pageID(), second);
        QCOMPARE(view()->resolvedPageID(), m_env->pageID(u"Main"_s));
        QCOMPARE(view()->selection(), 4);
        QVERIFY(view()->grid()->keyView(4)->isSelected());
        QCOMPARE(shownTitle(4), u"b"_s);
    }

    void otherEditsKeepTheState_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("rename") << u"rename"_s;
        QTest::newRow("reorder") << u"reorder"_s;
        QTest::newRow("grid size") << u"grid"_s;
        QTest::newRow("key edit") << u"key"_s;
    }

    // Four edits, each of which changes the store, yet none of them may touch the chosen page, the
    // shown page or the selection, and the spy must see no selectionChanged at all.
    void otherEditsKeepTheState()
    {
        QFETCH(QString, edit);
        open(u"Main: a@0 | Second: b@1 | *F:"_s);
        const QUuid second = m_env->pageID(u"Second"_s);
        view()->setPageID(second);
        view()->setSelection(1);
        QSignalSpy selections(view(), &EditorView::selectionChanged);

        if (edit == u"rename") {
            QLineEdit* field = view()->sidebar()->pageList()->renameField(second);
            field->setText(u"Renamed"_s);
            // setText alone does not emit textEdited, so the signal the rename field reacts to is
            // emitted by hand.
            Q_EMIT field->textEdited(field->text());
            QCOMPARE(m_env->layout(), u"Main: a@0 | Renamed: b@1 | *F:"_s);
        } else if (edit == u"reorder") {
            // Moves the page at index 1 (Second) to the front.
            view()->sidebar()->pageList()->movePages({1}, 0);
            QCOMPARE(m_env->layout(), u"Second: b@1 | Main: a@0 | *F:"_s);
        } else if (edit == u"grid") {
            view()->sidebar()->columnsStepper()->setValue(6);
            QCOMPARE(m_env->store.profile().columns, 6);
        } else {
            // The key is placed on the shown page by applying a whole new profile, as a store
            // change from outside would.
            KeypadProfile profile = m_env->store.profile();
            profile.putKey(textKey(2, u"new"_s), second);
            m_env->store.applyProfile(profile);
            QCOMPARE(shownTitle(2), u"new"_s);
        }
        QCOMPARE(view()->pageID(), second);
        QCOMPARE(view()->resolvedPageID(), second);
        QCOMPARE(view()->selection(), 1);
        QCOMPARE(selections.count(), 0);
    }

    // With no pages nothing resolves: the grid and inspector hide, the sidebar stays visible, and
    // its delete button is disabled because there is no page to delete.
    void profileWithoutPages()
    {
        open(u"Main: a@0"_s);
        KeypadProfile empty = m_env->store.profile();
        empty.pages.clear();
        m_env->store.applyProfile(empty);
        QCOMPARE(view()->resolvedPageID(), std::nullopt);
        QVERIFY(!view()->grid()->isVisible());
        QVERIFY(!view()->inspectorArea()->isVisible());
        QVERIFY(view()->sidebar()->isVisible());
        QVERIFY(!view()->sidebar()->deleteButton()->isEnabled());
    }

    // Built to open on a page with a slot selected and the sidebar hidden:
    // the slot is selected a turn after the view shows, and stays so.
    void initialState()
    {
        m_env->load(u"Main: a@0 | Second: b@5"_s);
        const QUuid second = m_env->pageID(u"Second"_s);
        // Arguments after the services: the page to open on, the slot to select, and true for the
        // hidden sidebar, as the comment above says.
        EditorView view(m_env->store, Workspace::system(), EditorServices(), second, 5, true);
        QCOMPARE(view.pageID(), std::nullopt);
        view.resize(1000, 600);
        view.show();
        // The page is taken on show, not at construction.
        QCOMPARE(view.pageID(), second);
        QVERIFY(!view.isSidebarShown());
        QCOMPARE(view.selection(), std::nullopt);
        // QTRY waits for the turn of the event loop that applies the selection; processing events
        // again checks that nothing undoes it.
        QTRY_COMPARE(view.selection(), 5);
        QCoreApplication::processEvents();
        QCOMPARE(view.selection(), 5);
        QVERIFY(view.grid()->keyView(5)->isSelected());
    }

    // The window keeps its least size; the inspector keeps 320, the sidebar
    // at least 180, and the keys take the side the grid's area allows.
    void windowSizes_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("expected");
        // A request below the least size is raised to 900×560; larger requests are kept as they
        // are.
        QTest::newRow("smaller than allowed") << QSize(600, 400) << QSize(900, 560);
        QTest::newRow("least size") << QSize(900, 560) << QSize(900, 560);
        QTest::newRow("wide") << QSize(1600, 700) << QSize(1600, 700);
        QTest::newRow("large") << QSize(1400, 1000) << QSize(1400, 1000);
    }

    // The inspector keeps exactly inspectorWidth, and the sidebar at least sidebarMinimumWidth.
    // The grid's key side must equal EditorGrid::keySide for the grid's current size with the
    // arguments 4 and 3, and each key view must be within half a pixel of it.
    void windowSizes()
    {
        QFETCH(QSize, requested);
        QFETCH(QSize, expected);
        open(u"Main: a@0"_s);
        m_window->resize(requested);
        QTRY_COMPARE(m_window->size(), expected);
        QTRY_COMPARE(view()->size(), expected);
        QCOMPARE(view()->inspectorArea()->width(), EditorView::inspectorWidth);
        QVERIFY(view()->sidebar()->width() >= EditorView::sidebarMinimumWidth);
        EditorGrid* grid = view()->grid();
        const qreal side = EditorGrid::keySide(grid->size(), 4, 3);
        QCOMPARE(grid->side(), side);
        QVERIFY(qAbs(grid->keyView(0)->width() - side) <= 0.5);
        // The grid takes the width left over from the sidebar and inspector, allowing 3 pixels.
        QVERIFY(grid->width() >=
                expected.width() - view()->sidebar()->width() - EditorView::inspectorWidth - 3);
    }

    void splitterKeepsTheSidebarWide()
    {
        open(u"Main: a@0"_s);
        auto* splitter = view()->findChild<QSplitter*>();
        QVERIFY(splitter);
        // Asks the splitter for a 20-pixel sidebar, far below its minimum, which must not be
        // granted.
        splitter->setSizes({20, 2000});
        QVERIFY(view()->sidebar()->width() >= EditorView::sidebarMinimumWidth);
        // Growing the window grows the grid, not the sidebar.
        const int sidebar = view()->sidebar()->width();
        m_window->resize(m_window->width() + 200, m_window->height());
        // QTRY because the resize is laid out through events; all 200 extra pixels must go to the
        // grid.
        QTRY_COMPARE(view()->sidebar()->width(), sidebar);
    }

    // Each change made in the editor reaches the devices: the store's change
    // callback, through which the server sends the profile, runs once for it.
    void changesReachTheDevices()
    {
        // onChange is replaced by a counter; each of the four edits below must raise it by exactly
        // one.
        open(u"Main: a@0 | *F:"_s);
        int sent = 0;
        m_env->store.onChange = [&sent] { ++sent; };

        QLineEdit* field = view()->sidebar()->pageList()->renameField(m_env->pageID(u"Main"_s));
        field->setText(u"Home"_s);
        Q_EMIT field->textEdited(field->text());
        QCOMPARE(sent, 1);

        QMimeData data;
        // Dropping a link on empty slot 3 creates a key titled with the link's host and selects
        // that slot.
        data.setUrls({QUrl(u"https://example.org"_s)});
        const QPoint at = view()->grid()->keyView(3)->geometry().center();
        QVERIFY(dragAndDrop(view()->grid(), at, &data).accepted);
        QCOMPARE(sent, 2);
        QCOMPARE(view()->selection(), 3);

        view()->sidebar()->addFolder();
        QCOMPARE(sent, 3);
        view()->sidebar()->rowsStepper()->setValue(4);
        QCOMPARE(sent, 4);
        // The rename, the dropped key, the added folder "Folder 2" and the row count all land in
        // the store's layout.
        QCOMPARE(m_env->layout(), u"Home: a@0 example.org@3 | *F: | *Folder 2:"_s);
    }
};

QTEST_MAIN(TestEditorView)
#include "TestEditorView.moc"
