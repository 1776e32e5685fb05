// The macro form: steps added, removed and renumbered, their waits, and the
// nested action editors.

#include "ui/MacroEditor.h"

#include "InspectorFixture.h"
#include "ui/ActionEditor.h"
#include "ui/HotkeyRecorder.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

class TestMacroEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<InspectorFixture> m_env;
    // Built in show() and reset in cleanup() before the fixture, whose store and services it was
    // given.
    std::unique_ptr<MacroEditor> m_editor;

    // Hands the editor the current pages so step editors have page and folder targets. Feeding
    // edited back into setSteps makes steps() reflect every write, and refreshing pages on
    // profileChanged lets a folder created by a step appear in the editor.
    void show()
    {
        m_editor = std::make_unique<MacroEditor>(m_env->store, m_env->services);
        m_editor->setPages(m_env->store.profile().pages);
        // Writes come back as the action editor would hand them down.
        connect(m_editor.get(), &MacroEditor::edited, m_editor.get(), &MacroEditor::setSteps);
        connect(&m_env->store, &ProfileStore::profileChanged, m_editor.get(),
                [this] { m_editor->setPages(m_env->store.profile().pages); });
        m_editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    }

    // Returns the step rows' labels in display order, used to check renumbering after a removal.
    QStringList titles() const
    {
        QStringList out;
        for (const MacroEditor::StepRow& row : m_editor->stepRows())
            out << row.title->text();
        return out;
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<InspectorFixture>();
        m_env->load(u"Main: a@0"_s);
    }
    void cleanup()
    {
        m_editor.reset();
        m_env.reset();
    }

    // A new step waits 0.1 s and gets a hotkey action. Removing the middle of three steps
    // renumbers the rest to Step 1 and Step 2, and the last step keeps its id and the same delay
    // spin box, so rows are kept rather than rebuilt.
    void addAndRemove()
    {
        show();
        QVERIFY(m_editor->stepRows().isEmpty());
        QTest::mouseClick(m_editor->addStepButton(), Qt::LeftButton);
        QCOMPARE(m_editor->steps().size(), 1);
        const MacroStep first = m_editor->steps().first();
        QCOMPARE(first.delay, 0.1);
        QCOMPARE(m_env->describe(first.action),
                 u"{\"hotkey\":{\"_0\":{\"display\":\"⌘C\",\"keyCode\":8,\"modifiers\":1}}}"_s);
        const MacroEditor::StepRow row = m_editor->stepRows().first();
        QCOMPARE(row.title->text(), u"Step 1"_s);
        QCOMPARE(row.editor->kindPicker()->currentText(), u"Keyboard Shortcut"_s);
        QCOMPARE(row.editor->hotkeyRecorder()->text(), u"⌘C"_s);
        QCOMPARE(row.delay->text(), u"Then wait 0.1 s"_s);
        // No Macro inside a macro.
        QCOMPARE(row.editor->kindPicker()->count(), 14);

        QTest::mouseClick(m_editor->addStepButton(), Qt::LeftButton);
        QTest::mouseClick(m_editor->addStepButton(), Qt::LeftButton);
        QCOMPARE(titles(), (QStringList{u"Step 1"_s, u"Step 2"_s, u"Step 3"_s}));
        const QUuid lastID = m_editor->steps().at(2).id;
        QDoubleSpinBox* lastDelay = m_editor->stepRows().at(2).delay;
        QTest::mouseClick(m_editor->stepRows().at(1).remove, Qt::LeftButton);
        QCOMPARE(titles(), (QStringList{u"Step 1"_s, u"Step 2"_s}));
        QCOMPARE(m_editor->steps().at(1).id, lastID);
        // The row of the remaining step is the same one.
        QCOMPARE(m_editor->stepRows().at(1).delay, lastDelay);
    }

    // Changing the kind of the second step changes only that step's action and keeps its action
    // editor object.
    void stepEdits()
    {
        show();
        QTest::mouseClick(m_editor->addStepButton(), Qt::LeftButton);
        QTest::mouseClick(m_editor->addStepButton(), Qt::LeftButton);
        ActionEditor* second = m_editor->stepRows().at(1).editor;
        second->setKind(KeypadActionKind::media);
        QCOMPARE(m_editor->steps().at(1).action, KeypadAction(KeypadAction::Media{}));
        QCOMPARE(m_editor->steps().at(0).action.kind(), KeypadActionKind::hotkey);
        QCOMPARE(m_editor->stepRows().at(1).editor, second);

        // Folder in a step of a profile without folders adds one.
        second->setKind(KeypadActionKind::openFolder);
        QCOMPARE(m_env->layout(), u"Main: a@0 | *Folder 1:"_s);
        QCOMPARE(m_env->describe(m_editor->steps().at(1).action),
                 u"{\"openFolder\":{\"_0\":\"<Folder 1>\"}}"_s);

        // Waits step by tenths between 0 and 10.
        QDoubleSpinBox* delay = m_editor->stepRows().at(0).delay;
        // From 0.1, one step down gives 0.0, and a second step down stays at the minimum of 0.0.
        delay->stepDown();
        QCOMPARE(m_editor->steps().at(0).delay, 0.0);
        delay->stepDown();
        QCOMPARE(m_editor->steps().at(0).delay, 0.0);
        delay->setValue(9.95);
        // Two steps up from 9.95 stop at the maximum of 10.0 instead of going above it.
        delay->stepUp();
        delay->stepUp();
        QCOMPARE(m_editor->steps().at(0).delay, 10.0);
        QCOMPARE(delay->text(), u"Then wait 10.0 s"_s);
    }

    // The wait always shows one decimal: the floating sum 0.1 + 0.2 still reads 0.3. The locale
    // sets only the decimal separator, so the German row gives "2,5" with the words unchanged.
    void delayText_data()
    {
        QTest::addColumn<double>("delay");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << u"en_US"_s << u"Then wait 0.0 s"_s;
        QTest::newRow("sum of tenths") << 0.1 + 0.2 << u"en_US"_s << u"Then wait 0.3 s"_s;
        QTest::newRow("ten") << 10.0 << u"en_US"_s << u"Then wait 10.0 s"_s;
        QTest::newRow("German") << 2.5 << u"de_DE"_s << u"Then wait 2,5 s"_s;
    }

    void delayText()
    {
        QFETCH(double, delay);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        // delayText is static, so it is checked without building any widget.
        QCOMPARE(MacroEditor::delayText(delay, QLocale(locale)), text);
    }
};

QTEST_MAIN(TestMacroEditor)
#include "TestMacroEditor.moc"
