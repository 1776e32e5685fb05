/*
 * The editor's page sidebar, built on a profile store that is loaded from a short layout text,
 * with dialogs played by the test. The tests cover the separate lists of regular pages and
 * folders, the add and delete buttons, choosing and renaming rows, moving rows, and the grid
 * steppers with the question they ask before keys stop fitting. Each test loads a layout into a
 * fresh EditorFixture, builds a PageSidebar on its store, acts on the widgets, and then checks
 * both the widgets and the store's layout text. In a layout, " | " splits pages, a leading "*"
 * marks a folder, and "a@9" puts key a at position 9. FakeDialogs records each confirmation asked
 * and answers with confirmAnswer; only shrinkAlert uses the desktop's own dialogs.
 */
#include "ui/PageSidebar.h"

#include "EditorFixture.h"
#include "support/FakeDialogs.h"
#include "ui/PageList.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

// Registers std::optional<QUuid>, the type of the sidebar's chosen page, with Qt's meta-type
// system so that it can be held in a QVariant.
Q_DECLARE_METATYPE(std::optional<QUuid>)

class TestPageSidebar : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorFixture> m_env;
    // Made by showSidebar and reset in cleanup before the fixture, because it is built on the
    // fixture's store.
    std::unique_ptr<PageSidebar> m_sidebar;
    // Reassigned in init, so recorded confirmations and a set answer do not carry over from one
    // test to the next.
    FakeDialogs m_dialogs;

    // Loads the layout on a grid of the given columns by rows, 4 by 3 unless told otherwise. It
    // then shows a 240 by 500 sidebar on the store with the test's dialogs. The sidebar is made
    // after the load, so it starts from the loaded profile.
    void showSidebar(const QString& layout, qint64 columns = 4, qint64 rows = 3)
    {
        m_env->load(layout, columns, rows);
        m_sidebar = std::make_unique<PageSidebar>(m_env->store);
        m_sidebar->setDialogs(m_dialogs);
        m_sidebar->resize(240, 500);
        m_sidebar->show();
    }

    // The texts of the rename fields of the listed rows, folders or regular pages, in the order
    // the list shows them. Reading the fields checks what a person sees, not what the store holds.
    QStringList listed(bool folders) const
    {
        QStringList names;
        for (const QUuid& id : m_sidebar->pageList()->listedPages(folders))
            names << m_sidebar->pageList()->renameField(id)->text();
        return names;
    }

    // An empty name stands for no chosen page, so a data row can leave the choice empty.
    std::optional<QUuid> idOf(const QString& name) const
    {
        if (name.isEmpty())
            return std::nullopt;
        return m_env->pageID(name);
    }

    // The store's name for the sidebar's chosen page. It is empty when nothing is chosen, and "?"
    // when the chosen id matches no page in the profile, so a choice left on a deleted page fails
    // the comparison.
    QString chosenName() const
    {
        const std::optional<QUuid> id = m_sidebar->pageID();
        if (!id)
            return QString();
        for (const KeypadPage& page : m_env->store.profile().pages) {
            if (page.id == *id)
                return page.name;
        }
        return u"?"_s;
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<EditorFixture>();
        m_dialogs = FakeDialogs();
    }
    void cleanup()
    {
        // The sidebar goes before the fixture whose store it was built on.
        m_sidebar.reset();
        m_env.reset();
    }

    void sections_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QStringList>("folders");
        // Each section keeps stored order even when the layout mixes pages and folders: B comes
        // before A, and F2 before F1.
        QTest::newRow("stored order kept within each section")
            << u"B: | *F2: | A: | *F1:"_s << QStringList{u"B"_s, u"A"_s}
            << QStringList{u"F2"_s, u"F1"_s};
        QTest::newRow("no folders") << u"Main:"_s << QStringList{u"Main"_s} << QStringList();
    }

    void sections()
    {
        QFETCH(QString, layout);
        QFETCH(QStringList, pages);
        QFETCH(QStringList, folders);
        showSidebar(layout);
        QCOMPARE(listed(false), pages);
        QCOMPARE(listed(true), folders);
        // The placeholder of each rename field tells a folder from a regular page.
        for (const QUuid& id : m_sidebar->pageList()->listedPages(true))
            QCOMPARE(m_sidebar->pageList()->renameField(id)->placeholderText(), u"Folder name"_s);
        for (const QUuid& id : m_sidebar->pageList()->listedPages(false))
            QCOMPARE(m_sidebar->pageList()->renameField(id)->placeholderText(), u"Page name"_s);
        // Nothing is highlighted until a page is chosen.
        QCOMPARE(m_sidebar->pageList()->highlightedPage(), std::nullopt);
    }

    // Delete is off only when it would take the last regular page, whether or not that page is
    // chosen. A folder beside one regular page can still go. With nothing chosen, the button acts
    // on the first entry, even when that entry is a folder.
    void deleteButton_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("the only regular page") << u"Main:"_s << QString() << false;
        QTest::newRow("the only regular page, chosen") << u"Main: | *F:"_s << u"Main"_s << false;
        QTest::newRow("none chosen, first of two") << u"A: | B:"_s << QString() << true;
        QTest::newRow("a folder beside one regular page") << u"A: | *F:"_s << u"F"_s << true;
        QTest::newRow("none chosen, first entry a folder") << u"*F: | A:"_s << QString() << true;
    }

    void deleteButton()
    {
        QFETCH(QString, layout);
        QFETCH(QString, chosen);
        QFETCH(bool, enabled);
        showSidebar(layout);
        // idOf gives nullopt for an empty name, so the "none chosen" rows clear the choice.
        m_sidebar->setPageID(idOf(chosen));
        QCOMPARE(m_sidebar->deleteButton()->isEnabled(), enabled);
        QCOMPARE(m_sidebar->deleteButton()->toolTip(), u"Delete"_s);
        QCOMPARE(m_sidebar->addButton()->toolTip(), u"Add Page or Folder"_s);
    }

    void deleteButtonFollowsTheStore()
    {
        showSidebar(u"Main:"_s);
        QVERIFY(!m_sidebar->deleteButton()->isEnabled());
        m_sidebar->addPage();
        QVERIFY(m_sidebar->deleteButton()->isEnabled());
        // A chosen page the profile no longer has cannot be deleted.
        m_env->load(u"Other: | Second:"_s);
        // The button turns off even though the newly loaded profile has two regular pages.
        QVERIFY(!m_sidebar->deleteButton()->isEnabled());
    }

    void addAndChoose_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("pages");
        // The new page is stored after the existing folder and named Page 2, yet it is listed with
        // the regular pages. A new folder, named Folder 2, leaves the page list unchanged.
        QTest::newRow("page, after the folders")
            << false << u"Main: | *Media: | Page 2:"_s << QStringList{u"Main"_s, u"Page 2"_s};
        QTest::newRow("folder") << true << u"Main: | *Media: | *Folder 2:"_s
                                << QStringList{u"Main"_s};
    }

    void addAndChoose()
    {
        QFETCH(bool, folder);
        QFETCH(QString, expected);
        QFETCH(QStringList, pages);
        showSidebar(u"Main: | *Media:"_s);
        QSignalSpy chosen(m_sidebar.get(), &PageSidebar::pageIDChanged);
        // Through the menu of the add button.
        const QList<QAction*> items = m_sidebar->addButton()->menu()->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0)->text(), u"Add Page"_s);
        QCOMPARE(items.at(1)->text(), u"Add Folder"_s);
        // Triggering the action does what picking it from the menu would do, without opening the
        // menu.
        items.at(folder ? 1 : 0)->trigger();

        QCOMPARE(m_env->layout(), expected);
        // The new entry is the last page in the profile. It becomes the chosen and highlighted
        // page, and pageIDChanged fires exactly once.
        const QUuid added = m_env->store.profile().pages.last().id;
        QCOMPARE(m_sidebar->pageID(), added);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(m_sidebar->pageList()->highlightedPage(), added);
        QCOMPARE(listed(false), pages);
    }

    void deleting_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("target"); // empty: the minus button
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("chosenAfter");

        // Taken together, these rows show that deleting the chosen entry, from the minus button or
        // from its row menu, chooses the first regular page left. Deleting any other row keeps the
        // choice. With nothing chosen, the minus button removes the first entry in stored order
        // and nothing becomes chosen.
        QTest::newRow("minus, none chosen: the first entry goes, none stays chosen")
            << u"A: | B: | *F:"_s << QString() << QString() << u"B: | *F:"_s << QString();
        QTest::newRow("minus, chosen page: the first regular page is chosen")
            << u"A: | B: | *F:"_s << u"B"_s << QString() << u"A: | *F:"_s << u"A"_s;
        QTest::newRow("row menu on the chosen page")
            << u"A: | B:"_s << u"A"_s << u"A"_s << u"B:"_s << u"B"_s;
        QTest::newRow("row menu on another page: the choice stays")
            << u"A: | B: | C:"_s << u"C"_s << u"A"_s << u"B: | C:"_s << u"C"_s;
        QTest::newRow("the chosen folder")
            << u"*F: | A: | B:"_s << u"F"_s << QString() << u"A: | B:"_s << u"A"_s;
        QTest::newRow("the only regular page stays")
            << u"A: | *F:"_s << u"A"_s << u"A"_s << u"A: | *F:"_s << u"A"_s;
    }

    void deleting()
    {
        QFETCH(QString, layout);
        QFETCH(QString, chosen);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        QFETCH(QString, chosenAfter);
        showSidebar(layout);
        m_sidebar->setPageID(idOf(chosen));
        const std::optional<QUuid> expectedID = idOf(chosenAfter);
        if (target.isEmpty())
            m_sidebar->deleteButton()->click();
        else
            Q_EMIT m_sidebar->pageList()->deleteRequested(m_env->pageID(target));
        QCOMPARE(m_env->layout(), expected);
        // The choice is checked both as an id and by name, so a choice still pointing at a deleted
        // page shows up as "?".
        QCOMPARE(m_sidebar->pageID(), expectedID);
        QCOMPARE(chosenName(), chosenAfter);
    }

    // A click on a row chooses its page; on the name it also starts editing.
    void clickingRows()
    {
        showSidebar(u"A: | B: | *F:"_s);
        // The window must be active before the clicks below can give keyboard focus to a field.
        QVERIFY(QTest::qWaitForWindowActive(m_sidebar.get()));
        QSignalSpy chosen(m_sidebar.get(), &PageSidebar::pageIDChanged);
        const QUuid b = m_env->pageID(u"B"_s);
        QLineEdit* field = m_sidebar->pageList()->renameField(b);
        // A click near the left end of B's name field chooses B once, highlights it, and leaves
        // focus in the field with the caret at the start.
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
        QCOMPARE(m_sidebar->pageID(), b);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(m_sidebar->pageList()->highlightedPage(), b);
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->cursorPosition(), 0);

        const QUuid f = m_env->pageID(u"F"_s);
        QWidget* row = m_sidebar->pageList()->row(f);
        // A click on the folder's row, not its field, also chooses it; pageIDChanged fires a
        // second time and the layout does not change.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(12, row->height() / 2));
        QCOMPARE(m_sidebar->pageID(), f);
        QCOMPARE(m_sidebar->pageList()->highlightedPage(), f);
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(m_env->layout(), u"A: | B: | *F:"_s);
    }

    // Every keystroke renames the page in the store, and typing goes on in
    // the same field with the caret where it was.
    void renameAsYouType()
    {
        showSidebar(u"Main: | *Media:"_s);
        QVERIFY(QTest::qWaitForWindowActive(m_sidebar.get()));
        const QUuid id = m_env->pageID(u"Main"_s);
        QLineEdit* field = m_sidebar->pageList()->renameField(id);
        QWidget* row = m_sidebar->pageList()->row(id);
        field->setFocus();
        // The caret goes between "Ma" and "in", so typing "xy" gives "Maxyin" with the caret at 4.
        field->setCursorPosition(2);
        // The spy starts here, so its count covers only the two keystrokes: one save for each.
        QSignalSpy saves(&m_env->store, &ProfileStore::saved);

        QTest::keyClicks(field, u"xy"_s);
        QCOMPARE(m_env->layout(), u"Maxyin: | *Media:"_s);
        QCOMPARE(saves.count(), 2);
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->cursorPosition(), 4);
        // The same field and row objects remain afterwards, so renaming did not rebuild the list;
        // a rebuild would lose focus and caret.
        QCOMPARE(m_sidebar->pageList()->renameField(id), field);
        QCOMPARE(m_sidebar->pageList()->row(id), row);

        // A change from elsewhere (a device renames the folder) leaves the
        // field alone.
        KeypadProfile fromDevice = m_env->store.profile();
        // pages[1] is the folder Media, the second entry in the layout.
        fromDevice.pages[1].name = u"Tunes"_s;
        m_env->store.applyProfile(fromDevice);
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->cursorPosition(), 4);
        QCOMPARE(field->text(), u"Maxyin"_s);
        QCOMPARE(listed(true), QStringList{u"Tunes"_s});

        // A name changed elsewhere shows, with the caret kept where it can be.
        fromDevice = m_env->store.profile();
        fromDevice.pages[0].name = u"Top"_s;
        m_env->store.applyProfile(fromDevice);
        QCOMPARE(field->text(), u"Top"_s);
        // The caret was at 4, but "Top" has three characters, so the caret ends at 3, the end of
        // the text.
        QCOMPARE(field->cursorPosition(), 3);
        QCOMPARE(QApplication::focusWidget(), field);

        // Clearing the field stores the empty name at once.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        // The empty name is stored as it is, so the layout starts with ": ".
        QCOMPARE(m_env->layout(), u": | *Tunes:"_s);
    }

    // Source and destination offsets count rows of the regular-page list only, leaving folders
    // out. In A | *F | B | *G | C, row 2 is C; moving it to 1 gives A, C, B, and the folders
    // follow the regular pages. Sources 0 and 2 moved to 1 keep their order, giving A, C, B. An
    // offset of 5 in a two-row list changes nothing.
    void movePages_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QList<int>>("sources");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("expected");

        QTest::newRow("first to the end")
            << u"A: | B: | C:"_s << QList<int>{0} << 3 << u"B: | C: | A:"_s;
        QTest::newRow("last to the front")
            << u"A: | B: | C:"_s << QList<int>{2} << 0 << u"C: | A: | B:"_s;
        QTest::newRow("two rows") << u"A: | B: | C:"_s << QList<int>{0, 2} << 1
                                  << u"A: | C: | B:"_s;
        QTest::newRow("folders end up after the regular pages")
            << u"A: | *F: | B: | *G: | C:"_s << QList<int>{2} << 1 << u"A: | C: | B: | *F: | *G:"_s;
        QTest::newRow("in place, still folders last")
            << u"*F: | A: | B:"_s << QList<int>{0} << 0 << u"A: | B: | *F:"_s;
        QTest::newRow("offsets past the end are ignored")
            << u"A: | B:"_s << QList<int>{5} << 0 << u"A: | B:"_s;
    }

    void movePages()
    {
        QFETCH(QString, layout);
        QFETCH(QList<int>, sources);
        QFETCH(int, destination);
        QFETCH(QString, expected);
        showSidebar(layout);
        // Each page's row widget is remembered by page id before the move, to check afterwards
        // that every page keeps its own widget.
        QHash<QUuid, QWidget*> rows;
        for (const KeypadPage& page : m_env->store.profile().pages)
            rows.insert(page.id, m_sidebar->pageList()->row(page.id));

        m_sidebar->pageList()->movePages(sources, destination);
        QCOMPARE(m_env->layout(), expected);
        QStringList regular;
        for (const KeypadPage& page : m_env->store.profile().regularPages())
            regular << page.name;
        QCOMPARE(listed(false), regular);
        // The rows moved; none was made anew.
        for (auto it = rows.begin(); it != rows.end(); ++it)
            QCOMPARE(m_sidebar->pageList()->row(it.key()), it.value());
    }

    void gridSize_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("stepper");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<qint64>("asked"); // keys reported, -1: no question
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QSize>("grid");

        // A 3 by 3 grid holds positions 0 to 8, so b@9, c@11 and the folder's d@10 fall outside:
        // three keys. On confirming, each page's overflow moves to a new regular page named with "
        // 2" and placed from position 0, so F 2 comes before the folder *F.
        const QString three = u"Main: a@0 b@9 c@11 | *F: d@10"_s;
        QTest::newRow("shrink, cancelled")
            << three << u"columns"_s << 3 << false << qint64(3) << three << QSize(4, 3);
        QTest::newRow("shrink, confirmed: keys move to new pages")
            << three << u"columns"_s << 3 << true << qint64(3)
            << u"Main: a@0 | Main 2: b@0 c@1 | F 2: d@0 | *F:"_s << QSize(3, 3);
        QTest::newRow("grow: no question")
            << three << u"columns"_s << 5 << false << qint64(-1) << three << QSize(5, 3);
        QTest::newRow("shrink with every key fitting: no question")
            << u"Main: a@0 b@5"_s << u"rows"_s << 2 << false << qint64(-1) << u"Main: a@0 b@5"_s
            << QSize(4, 2);
        // A 4 by 2 grid holds positions 0 to 7, so only b@8 falls outside and the question reports
        // one key.
        QTest::newRow("fewer rows, one key out, cancelled")
            << u"Main: a@0 b@8"_s << u"rows"_s << 2 << false << qint64(1) << u"Main: a@0 b@8"_s
            << QSize(4, 3);
    }

    void gridSize()
    {
        QFETCH(QString, layout);
        QFETCH(QString, stepper);
        QFETCH(int, value);
        QFETCH(bool, answer);
        QFETCH(qint64, asked);
        QFETCH(QString, expected);
        QFETCH(QSize, grid);
        showSidebar(layout);
        m_dialogs.confirmAnswer = answer;
        QSpinBox* box =
            stepper == u"columns" ? m_sidebar->columnsStepper() : m_sidebar->rowsStepper();
        // Setting the stepper's value starts the resize and, when keys fall outside, the question,
        // answered with the value set just above.
        box->setValue(value);

        if (asked < 0) {
            QVERIFY(m_dialogs.confirmations.isEmpty());
        } else {
            QCOMPARE(m_dialogs.confirmations.size(), 1);
            // The recorded question equals the one shrinkConfirmation builds for that count of
            // keys.
            QCOMPARE(m_dialogs.confirmations.first(), PageSidebar::shrinkConfirmation(asked));
            QCOMPARE(
                m_dialogs.confirmations.first().informativeText,
                u"%1 key(s) no longer fit and move to new pages. No key is deleted."_s.arg(asked));
        }
        QCOMPARE(m_env->layout(), expected);
        QCOMPARE(m_env->store.profile().columns, grid.width());
        QCOMPARE(m_env->store.profile().rows, grid.height());
        // The steppers show the profile's size, also after a cancel.
        QCOMPARE(m_sidebar->columnsStepper()->value(), grid.width());
        QCOMPARE(m_sidebar->rowsStepper()->value(), grid.height());
    }

    void steppers()
    {
        showSidebar(u"Main:"_s);
        QSpinBox* columns = m_sidebar->columnsStepper();
        QSpinBox* rows = m_sidebar->rowsStepper();
        QCOMPARE(columns->minimum(), 2);
        QCOMPARE(columns->maximum(), 8);
        QCOMPARE(rows->minimum(), 1);
        QCOMPARE(rows->maximum(), 6);
        QCOMPARE(columns->text(), u"Columns: 4"_s);
        QCOMPARE(rows->text(), u"Rows: 3"_s);
        // A grid changed elsewhere shows at once.
        m_env->store.resizeGrid(6, 2);
        QCOMPARE(columns->text(), u"Columns: 6"_s);
        QCOMPARE(rows->text(), u"Rows: 2"_s);
    }

    // The desktop's dialogs ask with a real modal alert.
    void shrinkAlert()
    {
        // On the default 4 by 3 grid, b@11 alone lies beyond the 9 positions of the 3 by 3 grid
        // asked for below.
        showSidebar(u"Main: a@0 b@11"_s);
        m_sidebar->setDialogs(Dialogs::system());
        QString text;
        QString informative;
        QStringList buttons;
        // setGridSize does not return while the modal alert is open. So a 10 ms timer polls for
        // the active modal box, records its texts and buttons, clicks the default button, and
        // stops once it has found a box.
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            answer.stop();
            text = box->text();
            informative = box->informativeText();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            QCOMPARE(box->defaultButton()->text(), u"Make Smaller"_s);
            QCOMPARE(box->icon(), QMessageBox::NoIcon);
            // Clicking the default button, Make Smaller, confirms the resize, so b moves to a new
            // page Main 2 at position 0.
            box->defaultButton()->click();
        });
        answer.start(10);
        m_sidebar->setGridSize(3, 3);
        QCOMPARE(text, u"Make the grid smaller?"_s);
        QCOMPARE(informative,
                 u"1 key(s) no longer fit and move to new pages. No key is deleted."_s);
        // The buttons are sorted first, because their order in a message box follows the
        // platform's style.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{u"Cancel"_s, u"Make Smaller"_s}));
        QCOMPARE(m_env->store.profile().columns, 3);
        QCOMPARE(m_env->layout(), u"Main: a@0 | Main 2: b@0"_s);
    }
};

// Makes the main function, which runs each private slot as a test function.
QTEST_MAIN(TestPageSidebar)
#include "TestPageSidebar.moc"
