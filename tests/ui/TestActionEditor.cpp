// The action editor on a real store: the kinds it offers, what each case
// form writes, and the controls that add folder pages or pick apps.

#include "ui/ActionEditor.h"

#include "InspectorFixture.h"
#include "ui/GrowingTextEdit.h"
#include "ui/HotkeyRecorder.h"
#include "ui/MacroEditor.h"
#include "ui/RecentFolderEditor.h"
#include "ui/ScriptEditor.h"
#include "ui/ShortcutField.h"
#include "ui/WebRequestEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

// Tests the action editor on a real store built by InspectorFixture. `init` makes a fresh fixture
// with a four-page profile for every test. `show` opens a new editor on an action and records
// every action it emits through `edited`. Each test then drives one control and compares the last
// write, rendered by `describe` with page identifiers turned into page names. `show` also feeds
// the store's `profileChanged` back into `setPages`, so folder pages the editor adds to the store
// reach its pickers. Registering KeypadActionKind lets `QTest::addColumn` and `QFETCH` carry it as
// a data column.
Q_DECLARE_METATYPE(KeypadActionKind)

class TestActionEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<InspectorFixture> m_env;
    // Replaced on every `show` call; the previous editor and its connections go with it.
    std::unique_ptr<ActionEditor> m_editor;
    // Every action the current editor emitted, in order; `written` reads only the last.
    QList<KeypadAction> m_writes;

    // `allowsMacro` false opens the editor as for a macro step, without the Macro kind.
    void show(const KeypadAction& action, bool allowsMacro = true)
    {
        m_editor = std::make_unique<ActionEditor>(m_env->store, m_env->services, allowsMacro);
        m_editor->setPages(m_env->store.profile().pages);
        m_editor->setAction(action);
        // The store's changes come back as they would through the key form.
        connect(&m_env->store, &ProfileStore::profileChanged, m_editor.get(),
                [this] { m_editor->setPages(m_env->store.profile().pages); });
        connect(m_editor.get(), &ActionEditor::edited, this,
                [this](const KeypadAction& a) { m_writes << a; });
        m_editor->resize(320, 600);
        m_editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    }

    // The "(nothing)" text makes a failed comparison say plainly that no edit was emitted.
    QString written() const
    {
        return m_writes.isEmpty() ? u"(nothing)"_s : m_env->describe(m_writes.last());
    }

    // `setCurrentIndex` alone does not emit `activated`, which Qt sends only for a user's choice,
    // so it is emitted here by hand to act like a pick.
    static void choose(QComboBox* picker, int row)
    {
        picker->setCurrentIndex(row);
        Q_EMIT picker->activated(row);
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<InspectorFixture>();
        // Media and Other are folder pages (marked *), Main and Second regular ones, so the page
        // picker lists Main at row 0 and Second at row 1, and the folder picker lists Media at row
        // 0 and Other at row 1.
        m_env->load(u"*Media: m@1 | Main: a@0 | Second: | *Other:"_s);
        m_writes.clear();
    }
    void cleanup()
    {
        // The editor is reset before the fixture, so it never outlives the store and services it
        // was built from.
        m_editor.reset();
        m_env.reset();
    }

    void kinds()
    {
        show(KeypadAction::OpenURL{});
        QComboBox* picker = m_editor->kindPicker();
        QStringList rows;
        for (int i = 0; i < picker->count(); ++i)
            rows << picker->itemText(i);
        QCOMPARE(rows,
                 (QStringList{u"Open App"_s, u"Open Website"_s, u"Open File"_s, u"Run Shortcut"_s,
                              u"Keyboard Shortcut"_s, u"Type Text"_s, u"Media"_s, u"System"_s,
                              u"Macro"_s, u"Go to Page"_s, u"Folder"_s, u"AppleScript"_s,
                              u"Shell Command"_s, u"Web Request"_s, u"Recent Folder"_s}));
        QCOMPARE(picker->currentText(), u"Open Website"_s);

        // In a macro step: no Macro row, and a stored macro shows no choice.
        show(KeypadAction::Macro{}, false);
        // The 15 rows checked above, minus Macro.
        QCOMPARE(m_editor->kindPicker()->count(), 14);
        QCOMPARE(m_editor->kindPicker()->findText(u"Macro"_s), -1);
        // A stored Macro has no row to select, yet the macro editor is still shown.
        QCOMPARE(m_editor->kindPicker()->currentIndex(), -1);
        QVERIFY(m_editor->macroEditor());
    }

    // Choosing the kind already shown writes nothing. Leaving it and coming back starts from an
    // empty payload, so "make -j8" is gone.
    void sameKindKeepsThePayload()
    {
        show(KeypadAction::ShellCommand{u"make -j8"_s});
        m_editor->setKind(KeypadActionKind::shellCommand);
        QVERIFY(m_writes.isEmpty());
        m_editor->setKind(KeypadActionKind::appleScript);
        QCOMPARE(written(), u"{\"appleScript\":{\"_0\":\"\"}}"_s);
        m_editor->setKind(KeypadActionKind::shellCommand);
        QCOMPARE(written(), u"{\"shellCommand\":{\"_0\":\"\"}}"_s);
    }

    // Go to Page defaults to the first regular page, skipping folder F to reach Main. With no page
    // of the needed type, the default points at an identifier no page has, which `describe` writes
    // as <id>.
    void defaults_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<KeypadActionKind>("kind");
        QTest::addColumn<QString>("action");
        QTest::newRow("page after a folder")
            << u"*F: | Main: | Two:"_s << KeypadActionKind::goToPage
            << u"{\"goToPage\":{\"_0\":\"<Main>\"}}"_s;
        QTest::newRow("no regular page")
            << u"*F:"_s << KeypadActionKind::goToPage << u"{\"goToPage\":{\"_0\":\"<id>\"}}"_s;
        QTest::newRow("no folder page") << u"Main:"_s << KeypadActionKind::openFolder
                                        << u"{\"openFolder\":{\"_0\":\"<id>\"}}"_s;
    }

    void defaults()
    {
        QFETCH(QString, layout);
        QFETCH(KeypadActionKind, kind);
        QFETCH(QString, action);
        m_env->load(layout);
        const QList<KeypadPage> pages = m_env->store.profile().pages;
        QCOMPARE(m_env->describe(ActionEditor::defaultAction(kind, pages)), action);
        // A made-up page is new every time.
        if (action.contains(u"<id>"_s))
            QVERIFY(ActionEditor::defaultAction(kind, pages) !=
                    ActionEditor::defaultAction(kind, pages));
    }

    void folderKind()
    {
        // With no folder page in the profile, choosing Folder has to create one.
        m_env->load(u"Main: a@0"_s);
        show(KeypadAction::OpenURL{});
        m_editor->setKind(KeypadActionKind::openFolder);
        QCOMPARE(m_env->layout(), u"Main: a@0 | *Folder 1:"_s);
        QCOMPARE(written(), u"{\"openFolder\":{\"_0\":\"<Folder 1>\"}}"_s);
        QCOMPARE(m_editor->casePicker()->currentText(), u"Folder 1"_s);

        // New Folder adds another and points at it.
        QTest::mouseClick(m_editor->caseButton(), Qt::LeftButton);
        QCOMPARE(m_env->layout(), u"Main: a@0 | *Folder 1: | *Folder 2:"_s);
        QCOMPARE(written(), u"{\"openFolder\":{\"_0\":\"<Folder 2>\"}}"_s);
        QCOMPARE(m_editor->casePicker()->count(), 2);
        QCOMPARE(m_editor->casePicker()->currentText(), u"Folder 2"_s);

        // Another action choosing Folder reuses the first folder page.
        show(KeypadAction::OpenURL{});
        m_editor->setKind(KeypadActionKind::openFolder);
        QCOMPARE(m_env->store.profile().folderPages().size(), 2);
        QCOMPARE(written(), u"{\"openFolder\":{\"_0\":\"<Folder 1>\"}}"_s);
    }

    // What one control of each case form writes.
    void caseForms_data()
    {
        QTest::addColumn<KeypadActionKind>("kind");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("action");
        using K = KeypadActionKind;
        QTest::newRow("website") << K::openURL << u"type example.org"_s
                                 << u"{\"openURL\":{\"_0\":\"example.org\"}}"_s;
        QTest::newRow("text") << K::typeText << u"type Hi"_s << u"{\"typeText\":{\"_0\":\"Hi\"}}"_s;
        // Row 5 of the media picker is "Mute Output", as `pickers` checks, and it is written as
        // toggleMute.
        QTest::newRow("media") << K::media << u"pick 5"_s
                               << u"{\"media\":{\"_0\":\"toggleMute\"}}"_s;
        QTest::newRow("system") << K::system << u"pick 3"_s
                                << u"{\"system\":{\"_0\":\"screenshot\"}}"_s;
        QTest::newRow("page") << K::goToPage << u"pick 1"_s
                              << u"{\"goToPage\":{\"_0\":\"<Second>\"}}"_s;
        QTest::newRow("folder") << K::openFolder << u"pick 1"_s
                                << u"{\"openFolder\":{\"_0\":\"<Other>\"}}"_s;
        QTest::newRow("shortcut") << K::runShortcut << u"type Morning"_s
                                  << u"{\"runShortcut\":{\"name\":\"Morning\"}}"_s;
        QTest::newRow("shell") << K::shellCommand << u"type ls"_s
                               << u"{\"shellCommand\":{\"_0\":\"ls\"}}"_s;
        QTest::newRow("applescript")
            << K::appleScript << u"type beep"_s << u"{\"appleScript\":{\"_0\":\"beep\"}}"_s;
        QTest::newRow("web address") << K::webRequest << u"type h"_s
                                     << u"{\"webRequest\":{\"_0\":{\"body\":\"\",\"headers\":[],"
                                        "\"method\":\"GET\",\"url\":\"h\"}}}"_s;
        QTest::newRow("web method") << K::webRequest << u"pick 2"_s
                                    << u"{\"webRequest\":{\"_0\":{\"body\":\"\",\"headers\":[],"
                                       "\"method\":\"PUT\",\"url\":\"\"}}}"_s;
        QTest::newRow("recent index") << K::recentFolder << u"pick 2"_s
                                      << u"{\"recentFolder\":{\"index\":2,\"revealFile\":false}}"_s;
        QTest::newRow("recent reveal") << K::recentFolder << u"check"_s
                                       << u"{\"recentFolder\":{\"index\":0,\"revealFile\":true}}"_s;
        // A new macro step holds a ⌘C hotkey with a 0.1 delay and a fresh identifier.
        QTest::newRow("macro step")
            << K::macro << u"add"_s
            << u"{\"macro\":{\"_0\":[{\"action\":{\"hotkey\":{\"_0\":{\"display\":\"⌘C\","
               "\"keyCode\":8,\"modifiers\":1}}},\"delay\":0.1,\"id\":\"<id>\"}]}}"_s;
    }

    void caseForms()
    {
        QFETCH(KeypadActionKind, kind);
        QFETCH(QString, edit);
        QFETCH(QString, action);
        // Starting from the kind's default makes the first write come from the one scripted edit
        // alone.
        show(ActionEditor::defaultAction(kind, m_env->store.profile().pages));
        const QString verb = edit.section(u' ', 0, 0);
        // Everything after the first space, so an argument may itself contain spaces.
        const QString argument = edit.section(u' ', 1);
        QWidget* form = m_editor->caseForm();
        if (verb == u"type") {
            // The first field the current form offers, in this order, receives the typing.
            QWidget* field = nullptr;
            if (m_editor->lineField())
                field = m_editor->lineField();
            else if (m_editor->textField())
                field = m_editor->textField();
            else if (m_editor->shortcutField())
                field = m_editor->shortcutField()->nameField();
            else if (m_editor->scriptEditor())
                field = m_editor->scriptEditor()->scriptField();
            else if (m_editor->webRequestEditor())
                field = m_editor->webRequestEditor()->urlField();
            QVERIFY(field);
            field->setFocus();
            QTest::keyClicks(field, argument);
        } else if (verb == u"pick") {
            QComboBox* picker = m_editor->casePicker();
            // The web request and recent folder forms have their own pickers, which take the place
            // of the case picker.
            if (m_editor->webRequestEditor())
                picker = m_editor->webRequestEditor()->methodPicker();
            if (m_editor->recentFolderEditor())
                picker = m_editor->recentFolderEditor()->folderPicker();
            QVERIFY(picker);
            choose(picker, argument.toInt());
        } else if (verb == u"check") {
            m_editor->recentFolderEditor()->revealToggle()->setChecked(true);
        } else if (verb == u"add") {
            QTest::mouseClick(m_editor->macroEditor()->addStepButton(), Qt::LeftButton);
        }
        QCOMPARE(written(), action);
        // The form stays the same widget while the kind stays.
        QCOMPARE(m_editor->caseForm(), form);
    }

    void pickers()
    {
        show(KeypadAction::Media{});
        QCOMPARE(m_editor->casePicker()->count(), 6);
        QCOMPARE(m_editor->casePicker()->itemText(5), u"Mute Output"_s);
        show(KeypadAction::System{});
        QCOMPARE(m_editor->casePicker()->count(), 6);
        QCOMPARE(m_editor->casePicker()->itemText(0), u"Mute Microphone"_s);
        QCOMPARE(m_editor->casePicker()->itemText(5), u"Show Desktop"_s);
        // A page nobody has: no row chosen.
        show(KeypadAction::GoToPage{QUuid::createUuid()});
        QCOMPARE(m_editor->casePicker()->count(), 2);
        QCOMPARE(m_editor->casePicker()->currentIndex(), -1);
    }

    void chooseApp()
    {
        const QString entry = m_env->installApp(u"org.example.Paint"_s, u"Paint"_s);
        show(KeypadAction::OpenApp{});
        QCOMPARE(m_editor->appNameLabel()->text(), u"–"_s);
        QCOMPARE(m_editor->bundleIDLabel()->text(), QString());
        QList<QPair<QString, std::optional<QString>>> picked;
        connect(m_editor.get(), &ActionEditor::itemPicked, this,
                [&](const QString& title, const std::optional<QString>& icon) {
                    picked.append({title, icon});
                });

        // Each answer is taken by the next dialog; nullopt acts like a cancel, so nothing is
        // written or picked.
        m_env->dialogs.answers.enqueue(std::nullopt);
        QTest::mouseClick(m_editor->caseButton(), Qt::LeftButton);
        QVERIFY(m_writes.isEmpty());
        QVERIFY(picked.isEmpty());

        m_env->dialogs.answers.enqueue(entry);
        QTest::mouseClick(m_editor->caseButton(), Qt::LeftButton);
        QCOMPARE(written(),
                 u"{\"openApp\":{\"bundleID\":\"org.example.Paint\",\"name\":\"Paint\"}}"_s);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().first, u"Paint"_s);
        // The icon reference is "app:" followed by the bundle ID.
        QCOMPARE(picked.first().second, u"app:org.example.Paint"_s);
        QCOMPARE(m_editor->appNameLabel()->text(), u"Paint"_s);
        QCOMPARE(m_editor->bundleIDLabel()->text(), u"org.example.Paint"_s);

        // A file picked with Choose App… makes an Open File action.
        const QString file = m_env->home.path() + u"/notes.txt"_s;
        // Creates an empty file so the picked path exists.
        QFile(file).open(QIODevice::WriteOnly);
        m_env->dialogs.answers.enqueue(file);
        QTest::mouseClick(m_editor->caseButton(), Qt::LeftButton);
        QVERIFY(m_writes.last().is<KeypadAction::OpenFile>());
        QCOMPARE(m_editor->fileNameLabel()->text(), u"notes.txt"_s);
        // All three clicks opened the dialog on applications, including the one that answered with
        // a plain file.
        QCOMPARE(m_env->dialogs.asked(),
                 QList<FilePanel::Content>(3, FilePanel::Content::applications));
    }
};

// Creates the application that widgets need, then runs every private slot as a test, with init and
// cleanup around each one.
QTEST_MAIN(TestActionEditor)
#include "TestActionEditor.moc"
