// The inspector column inside the real editor window, on a real store: which
// content a selection shows, the keys the empty slot makes, the writes of the
// key form and the permission notice.

#include "ui/InspectorPanel.h"

#include "InspectorFixture.h"
#include "ui/ActionEditor.h"
#include "ui/ButtonInspector.h"
#include "ui/EditorView.h"
#include "ui/EditorWindow.h"
#include "ui/GrowingTextEdit.h"
#include "ui/ScriptEditor.h"
#include "ui/TrialRow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include <signal.h>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

// Registers both enums with Qt's meta-type system so that addColumn and QFETCH can carry them as
// columns of the data-driven tests below.
Q_DECLARE_METATYPE(InspectorPanel::Content)
Q_DECLARE_METATYPE(KeypadActionKind)

class TestInspectorPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<InspectorFixture> m_env;
    // Each test builds the window afresh through open(); it is built from the fixture's store and
    // services, so cleanup() destroys it before the fixture.
    std::unique_ptr<EditorWindow> m_window;

    // These accessors look up through the live window on every call, so after a selection or store
    // change they return the widgets shown at that moment, not ones held from earlier.
    EditorView* view() const { return m_window->editorView(); }
    InspectorPanel* panel() const { return view()->inspector(); }
    // Can be null: the content test checks that a form exists exactly when the panel shows the key
    // form.
    ButtonInspector* form() const { return panel()->keyForm(); }

    // Loads the layout into the fixture's store before the window is built, so the window starts
    // on that profile; waiting for exposure makes the later isVisible and hasFocus checks
    // meaningful. A failing QVERIFY here returns only from this helper.
    void open(const QString& layout)
    {
        m_env->load(layout);
        m_window =
            std::make_unique<EditorWindow>(m_env->store, Workspace::system(), m_env->services);
        m_window->resize(1100, 700);
        m_window->present();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // The page is set before the slot, since the slot number is a position on the current page.
    void select(const QString& page, qint64 slot)
    {
        view()->setPageID(m_env->pageID(page));
        view()->setSelection(slot);
    }

private Q_SLOTS:
    // A new fixture for every test function and every data row, so no store state carries over
    // between rows.
    void init() { m_env = std::make_unique<InspectorFixture>(); }
    // The window goes first because it was built from the fixture's store and services.
    void cleanup()
    {
        m_window.reset();
        m_env.reset();
    }

    // In the layout used by content(), Media is the folder page. Its slot 0 counts as the back
    // slot and gives the placeholder, like having no selection at all. Slot 0 of Main holds key a
    // and slot 1 of Media holds m, so both give the key form. Slot 3 of Main is empty.
    void content_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<qint64>("slot");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<InspectorPanel::Content>("content");
        QTest::newRow("nothing selected")
            << u"Main"_s << 0ll << false << InspectorPanel::Content::placeholder;
        QTest::newRow("back slot of a folder")
            << u"Media"_s << 0ll << true << InspectorPanel::Content::placeholder;
        QTest::newRow("slot 0 of a regular page")
            << u"Main"_s << 0ll << true << InspectorPanel::Content::keyForm;
        QTest::newRow("empty slot")
            << u"Main"_s << 3ll << true << InspectorPanel::Content::emptySlot;
        QTest::newRow("key in a folder")
            << u"Media"_s << 1ll << true << InspectorPanel::Content::keyForm;
    }

    // The page is always set, but a slot is selected only for rows marked as selected, so the
    // first row tests the panel with no selection.
    void content()
    {
        QFETCH(QString, page);
        QFETCH(qint64, slot);
        QFETCH(bool, selected);
        QFETCH(InspectorPanel::Content, content);
        open(u"Main: a@0 | *Media: m@1"_s);
        view()->setPageID(m_env->pageID(page));
        if (selected)
            view()->setSelection(slot);
        QCOMPARE(panel()->content(), content);
        // The panel keeps a key form only while it shows one; every other content leaves form()
        // null.
        QCOMPARE(form() != nullptr, content == InspectorPanel::Content::keyForm);
        if (content == InspectorPanel::Content::keyForm)
            QVERIFY(form()->isVisible());
    }

    // One row per action kind: the menu text expected for it and the describe() form of the
    // default action that the new key must get.
    void addKey_data()
    {
        QTest::addColumn<KeypadActionKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        // The title also serves as the row's name.
        auto row = [](KeypadActionKind kind, const QString& title, const QString& action) {
            QTest::newRow(qPrintable(title)) << kind << title << action;
        };
        using K = KeypadActionKind;
        row(K::openApp, u"Open App"_s, u"{\"openApp\":{\"bundleID\":\"\",\"name\":\"\"}}"_s);
        row(K::openURL, u"Open Website"_s, u"{\"openURL\":{\"_0\":\"\"}}"_s);
        row(K::openFile, u"Open File"_s, u"{\"openFile\":{\"path\":\"\"}}"_s);
        row(K::runShortcut, u"Run Shortcut"_s, u"{\"runShortcut\":{\"name\":\"\"}}"_s);
        row(K::hotkey, u"Keyboard Shortcut"_s,
            u"{\"hotkey\":{\"_0\":{\"display\":\"⌘C\",\"keyCode\":8,\"modifiers\":1}}}"_s);
        row(K::typeText, u"Type Text"_s, u"{\"typeText\":{\"_0\":\"\"}}"_s);
        row(K::media, u"Media"_s, u"{\"media\":{\"_0\":\"playPause\"}}"_s);
        row(K::system, u"System"_s, u"{\"system\":{\"_0\":\"toggleMicrophone\"}}"_s);
        row(K::macro, u"Macro"_s, u"{\"macro\":{\"_0\":[]}}"_s);
        // The first regular page, though the first page is a folder.
        row(K::goToPage, u"Go to Page"_s, u"{\"goToPage\":{\"_0\":\"<Main>\"}}"_s);
        // Media is the first folder page in the layout addKey opens, so a new folder key points at
        // it.
        row(K::openFolder, u"Folder"_s, u"{\"openFolder\":{\"_0\":\"<Media>\"}}"_s);
        row(K::appleScript, u"AppleScript"_s, u"{\"appleScript\":{\"_0\":\"\"}}"_s);
        row(K::shellCommand, u"Shell Command"_s, u"{\"shellCommand\":{\"_0\":\"\"}}"_s);
        row(K::webRequest, u"Web Request"_s,
            u"{\"webRequest\":{\"_0\":{\"body\":\"\",\"headers\":[],\"method\":\"GET\",\"url\":\"\"}}}"_s);
        row(K::recentFolder, u"Recent Folder"_s,
            u"{\"recentFolder\":{\"index\":0,\"revealFile\":false}}"_s);
    }

    // Every row adds a key to empty slot 4 of Main, whose page lies between two folder pages.
    void addKey()
    {
        QFETCH(KeypadActionKind, kind);
        QFETCH(QString, title);
        QFETCH(QString, action);
        open(u"*Media: m@1 | Main: a@0 | *Other: o@1"_s);
        select(u"Main"_s, 4);
        QCOMPARE(panel()->content(), InspectorPanel::Content::emptySlot);

        // Through the menu, as the user picks it.
        const QList<QAction*> items = panel()->addKeyMenu()->actions();
        // 15 items, one per kind; permissionNotice loops over the same count.
        QCOMPARE(items.size(), 15);
        // Indexing by the enum's value relies on the menu listing the kinds in enum order.
        QAction* item = items.at(int(kind));
        QCOMPARE(item->text(), title);
        item->trigger();

        const std::optional<KeypadButton> key = m_env->keyAt(u"Main"_s, 4);
        QVERIFY(key);
        QCOMPARE(key->title, title);
        QCOMPARE(m_env->describe(key->action), action);
        QCOMPARE(key->iconID, std::nullopt);
        QCOMPARE(key->symbolName, std::nullopt);
        QCOMPARE(key->longPressAction, std::nullopt);
        // Still three pages: a folder key reuses the existing folder instead of making a new one.
        QCOMPARE(m_env->store.profile().pages.size(), 3);
        // The selection stays: the slot now shows the key form.
        QCOMPARE(view()->selection(), 4);
        // The slot keeps its selection, and the panel swaps the empty-slot content for the key
        // form of the new key.
        QCOMPARE(panel()->content(), InspectorPanel::Content::keyForm);
        QCOMPARE(form()->titleField()->text(), title);
    }

    // Calls addKey directly instead of going through the menu. With no folder page in the profile,
    // the first folder key creates an empty folder page, "Folder 1", and points at it; a second
    // folder key reuses that page, so the folder count stays at one.
    void addFolderKeyWithoutFolders()
    {
        open(u"Main: a@0"_s);
        select(u"Main"_s, 2);
        panel()->addKey(KeypadActionKind::openFolder);
        // The new key is titled "Folder" at slot 2, and the new folder page is appended with no
        // keys.
        QCOMPARE(m_env->layout(), u"Main: a@0 Folder@2 | *Folder 1:"_s);
        QCOMPARE(m_env->describe(m_env->keyAt(u"Main"_s, 2)->action),
                 u"{\"openFolder\":{\"_0\":\"<Folder 1>\"}}"_s);
        // A second one points at the same folder.
        select(u"Main"_s, 3);
        panel()->addKey(KeypadActionKind::openFolder);
        QCOMPARE(m_env->store.profile().folderPages().size(), 1);
        QCOMPARE(m_env->describe(m_env->keyAt(u"Main"_s, 3)->action),
                 u"{\"openFolder\":{\"_0\":\"<Folder 1>\"}}"_s);
    }

    // Answers to the fixture's file dialog are queued before each click. The first answer,
    // nullopt, acts as a cancel: only the applications panel is asked for and the layout is
    // unchanged. The second answer is the installed entry, and the key takes the app's name, an
    // app: icon and an open-app action.
    void chooseApp()
    {
        const QString entry = m_env->installApp(u"org.example.Paint"_s, u"Paint"_s);
        open(u"Main: a@0"_s);
        select(u"Main"_s, 1);

        m_env->dialogs.answers.enqueue(std::nullopt);
        QTest::mouseClick(panel()->chooseAppButton(), Qt::LeftButton);
        // asked() lists every panel request made so far; after the cancel it holds only the
        // applications request.
        QCOMPARE(m_env->dialogs.asked(), QList{FilePanel::Content::applications});
        QCOMPARE(m_env->layout(), u"Main: a@0"_s);

        m_env->dialogs.answers.enqueue(entry);
        QTest::mouseClick(panel()->chooseAppButton(), Qt::LeftButton);
        const std::optional<KeypadButton> key = m_env->keyAt(u"Main"_s, 1);
        QVERIFY(key);
        QCOMPARE(key->title, u"Paint"_s);
        QCOMPARE(key->iconID, u"app:org.example.Paint"_s);
        QCOMPARE(m_env->describe(key->action),
                 u"{\"openApp\":{\"bundleID\":\"org.example.Paint\",\"name\":\"Paint\"}}"_s);
        QCOMPARE(panel()->content(), InspectorPanel::Content::keyForm);
    }

    // After the key is deleted, slot 1 stays selected but is now empty, so the panel turns from
    // the key form to the empty-slot content.
    void deleteKey()
    {
        open(u"Main: a@0 b@1"_s);
        select(u"Main"_s, 1);
        QTest::mouseClick(form()->deleteButton(), Qt::LeftButton);
        QCOMPARE(m_env->layout(), u"Main: a@0"_s);
        QCOMPARE(view()->selection(), 1);
        QCOMPARE(panel()->content(), InspectorPanel::Content::emptySlot);
    }

    // Typing goes to the store at once and the field keeps focus and caret:
    // the form is updated in place, not rebuilt.
    void typingKeepsTheField()
    {
        open(u"Main: Play@0"_s);
        select(u"Main"_s, 0);
        ButtonInspector* before = form();
        QLineEdit* title = form()->titleField();
        title->setFocus();
        title->setCursorPosition(2);
        // The caret sits after "Pl" in "Play", so typing "ay P" gives "Pl" + "ay P" + "ay" = "Play
        // Pay" and leaves the caret at 2 + 4 = 6.
        QTest::keyClicks(title, u"ay P"_s);
        QCOMPARE(m_env->keyAt(u"Main"_s, 0)->title, u"Play Pay"_s);
        QCOMPARE(form(), before);
        QCOMPARE(form()->titleField(), title);
        QVERIFY(title->hasFocus());
        QCOMPARE(title->cursorPosition(), 6);
        QCOMPARE(title->text(), u"Play Pay"_s);
    }

    // The same deep in a sub-form: the script field of a shell command.
    void typingInASubForm()
    {
        // The shell-command action is written through a copy of the profile, putKey and
        // applyProfile, which is how the store is changed from outside the panel.
        open(u"Main: a@0"_s);
        KeypadProfile profile = m_env->store.profile();
        KeypadButton key = profile.pages.first().buttons.first();
        key.action = KeypadAction::ShellCommand{u"ab"_s};
        profile.putKey(key, profile.pages.first().id);
        m_env->store.applyProfile(profile);
        select(u"Main"_s, 0);
        ScriptEditor* script = form()->actionEditor()->scriptEditor();
        GrowingTextEdit* field = script->scriptField();
        field->setFocus();
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(1);
        field->setTextCursor(cursor);
        // The caret sits after "a" in "ab", so typing "XY" gives "aXYb" with the caret at 1 + 2 =
        // 3.
        QTest::keyClicks(field, u"XY"_s);
        QCOMPARE(m_env->keyAt(u"Main"_s, 0)->action,
                 KeypadAction(KeypadAction::ShellCommand{u"aXYb"_s}));
        QCOMPARE(form()->actionEditor()->scriptEditor(), script);
        QVERIFY(field->hasFocus());
        QCOMPARE(field->textCursor().position(), 3);
    }

    // Another key gets a fresh form; the same key edited from outside keeps it.
    void formBelongsToOneKey()
    {
        open(u"Main: a@0 b@1"_s);
        select(u"Main"_s, 0);
        // A QPointer, because the old form is expected to be deleted once another key is selected.
        QPointer<ButtonInspector> first = form();
        KeypadProfile profile = m_env->store.profile();
        KeypadButton changed = profile.pages.first().buttons.first();
        changed.title = u"renamed"_s;
        profile.putKey(changed, profile.pages.first().id);
        m_env->store.applyProfile(profile);
        QCOMPARE(form(), first.data());
        QCOMPARE(form()->titleField()->text(), u"renamed"_s);

        view()->setSelection(1);
        QVERIFY(form() != first.data());
        // QTRY_VERIFY keeps running the event loop while it polls, so a deletion that happens
        // later in the loop still counts.
        QTRY_VERIFY(first.isNull());
        QCOMPARE(form()->titleField()->text(), u"b"_s);
    }

    // A script still running when its key is left is stopped, and its result
    // shows on no other form.
    void leavingAKeyStopsItsRun()
    {
        open(u"Main: a@0 b@1"_s);
        const QString pidFile = m_env->home.path() + u"/pid"_s;
        // Each pass reads the current profile again, so the second write builds on the first. Both
        // keys write the shell's pid to the same file, and exec makes the sleeping process keep
        // that pid; only slot 0 is run.
        for (qint64 slot : {0, 1}) {
            KeypadProfile profile = m_env->store.profile();
            KeypadButton key = *m_env->keyAt(u"Main"_s, slot);
            key.action =
                KeypadAction::ShellCommand{u"echo $$ > '%1'; exec sleep 30"_s.arg(pidFile)};
            profile.putKey(key, profile.pages.first().id);
            m_env->store.applyProfile(profile);
        }
        select(u"Main"_s, 0);
        ScriptEditor* script = form()->actionEditor()->scriptEditor();
        QVERIFY(script);
        QTest::mouseClick(script->runRow()->button(), Qt::LeftButton);
        QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t pid = file.readAll().trimmed().toInt();
        QVERIFY(pid > 0);
        // kill with signal 0 only checks that the process exists. It returns 0 while the run is
        // alive and -1 once the process is gone.
        QCOMPARE(::kill(pid, 0), 0);

        view()->setSelection(1);
        QTRY_COMPARE(::kill(pid, 0), -1);
        ScriptEditor* other = form()->actionEditor()->scriptEditor();
        QVERIFY(other && other != script);
        // A short wait gives any late result from the stopped run time to arrive before the other
        // form is checked for a result.
        QTest::qWait(50);
        QCOMPARE(other->runRow()->outcome(), TrialRow::Outcome::none);
        QVERIFY(!other->isRunning());
    }

    // In these rows a notice is expected only when a hotkey or type-text action sits on the tap
    // action and input permission is not granted. A long-press-only shortcut, a granted
    // permission, a shell command and a media action each show none.
    void permissionNotice_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("notice");
        QTest::newRow("shortcut, no permission") << false << u"tap"_s << u"hotkey"_s << true;
        QTest::newRow("typing, no permission") << false << u"tap"_s << u"typeText"_s << true;
        QTest::newRow("shortcut, allowed") << true << u"tap"_s << u"hotkey"_s << false;
        QTest::newRow("shortcut on long press only") << false << u"long"_s << u"hotkey"_s << false;
        QTest::newRow("shell command") << false << u"tap"_s << u"shellCommand"_s << false;
        QTest::newRow("media") << false << u"tap"_s << u"media"_s << false;
    }

    void permissionNotice()
    {
        QFETCH(bool, allowed);
        QFETCH(QString, where);
        QFETCH(QString, kind);
        QFETCH(bool, notice);
        m_env->input.allowed = allowed;
        open(u"Main: a@0"_s);
        KeypadProfile profile = m_env->store.profile();
        KeypadButton key = profile.pages.first().buttons.first();
        KeypadAction chosen;
        // Finds the kind whose raw enum name matches the row's text and takes that kind's default
        // action; 15 is the number of kinds.
        for (int i = 0; i < 15; ++i) {
            if (QLatin1StringView(RawEnumTraits<KeypadActionKind>::rawValues[size_t(i)].data()) ==
                kind)
                chosen = ActionEditor::defaultAction(KeypadActionKind(i), {});
        }
        // The tap action starts as media, which raises no notice by the media row, so in the
        // long-press row only longPressAction carries the chosen kind.
        key.action = KeypadAction::Media{MediaCommand::playPause};
        if (where == u"tap")
            key.action = chosen;
        else
            key.longPressAction = chosen;
        profile.putKey(key, profile.pages.first().id);
        m_env->store.applyProfile(profile);
        select(u"Main"_s, 0);
        QCOMPARE(form()->permissionNotice()->isVisible(), notice);
        if (!notice)
            return;
        // Asking again once the desktop allows it drops the notice.
        m_env->input.allowed = true;
        QTest::mouseClick(form()->grantAccessButton(), Qt::LeftButton);
        QCOMPARE(m_env->input.events, QStringList{u"request"_s});
        QVERIFY(!form()->permissionNotice()->isVisible());
    }
};

QTEST_MAIN(TestInspectorPanel)
#include "TestInspectorPanel.moc"
