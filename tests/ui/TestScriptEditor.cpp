// "Run Now" of the script form against real child processes through the
// executor that runs key presses.

#include "ui/ScriptEditor.h"

#include "InspectorFixture.h"
#include "ui/GrowingTextEdit.h"
#include "ui/TrialRow.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

class TestScriptEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<InspectorFixture> m_env;
    std::unique_ptr<ScriptEditor> m_editor;
    // Every action emitted by edited is collected here; init clears it for each test.
    QList<KeypadAction> m_writes;

    void show(const QString& command)
    {
        // A fresh editor runs through the fixture's executor. Waiting for the window to be exposed
        // lets the simulated clicks reach its buttons.
        m_editor = std::make_unique<ScriptEditor>(&m_env->executor);
        m_editor->setAction(KeypadAction::ShellCommand{command});
        connect(m_editor.get(), &ScriptEditor::edited, this,
                [this](const KeypadAction& a) { m_writes << a; });
        m_editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    }

    TrialRow* row() const { return m_editor->runRow(); }
    QPushButton* runButton() const { return row()->button(); }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<InspectorFixture>();
        m_writes.clear();
    }
    void cleanup()
    {
        m_editor.reset();
        m_env.reset();
    }

    void outcome_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<TrialRow::Outcome>("outcome");
        QTest::addColumn<QString>("text");
        QTest::newRow("success") << u"true"_s << TrialRow::Outcome::success << u"Done"_s;
        // In the expected text, the stderr line printed before the stdout blank line is absent,
        // and the two later lines are joined with one space.
        QTest::newRow("error output")
            << u"echo first >&2; echo; echo second >&2; echo third >&2; exit 1"_s
            << TrialRow::Outcome::failure << u"second third"_s;
        // A failure with no error output falls back to a fixed message.
        QTest::newRow("silent failure")
            << u"exit 1"_s << TrialRow::Outcome::failure << u"The action could not be completed."_s;
        // 300 zeros on stderr are expected to come back as 200.
        QTest::newRow("long error") << u"printf '%0300d' 0 >&2; exit 2"_s
                                    << TrialRow::Outcome::failure << QString(200, u'0');
    }

    void outcome()
    {
        QFETCH(QString, command);
        QFETCH(TrialRow::Outcome, outcome);
        QFETCH(QString, text);
        show(command);
        QVERIFY(runButton()->isEnabled());
        QTest::mouseClick(runButton(), Qt::LeftButton);
        // Right after the click the run is still going: the button is disabled and the row is
        // busy.
        QVERIFY(!runButton()->isEnabled());
        QVERIFY(row()->isBusy());
        // The child process may be slow to start, so the poll allows up to 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(!row()->isBusy(), 20000);
        QCOMPARE(row()->outcome(), outcome);
        QCOMPARE(row()->resultText(), text);
        QVERIFY(runButton()->isEnabled());
        // The result label can be selected with the mouse.
        QVERIFY(row()->resultLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

        // The first edit clears the result.
        QTest::keyClick(m_editor->scriptField(), Qt::Key_Space);
        QCOMPARE(row()->outcome(), TrialRow::Outcome::none);
        QCOMPARE(m_writes.last(),
                 KeypadAction(KeypadAction::ShellCommand{m_editor->scriptField()->toPlainText()}));
        // The typed space is appended rather than replacing the text, so the length grows by
        // exactly one and edited carries the new text.
        QCOMPARE(m_editor->scriptField()->toPlainText().size(), command.size() + 1);
    }

    void blankScript_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("empty") << QString();
        // Whitespace and line breaks alone count as blank, so the run button stays disabled.
        QTest::newRow("spaces and line breaks") << u"  \n\t \n"_s;
    }

    void blankScript()
    {
        QFETCH(QString, command);
        show(command);
        QVERIFY(!runButton()->isEnabled());
    }

    // The run goes on with the script as it was, and shows its result though
    // the text changed meanwhile.
    void editingWhileRunning()
    {
        // The script loops until this file exists, which keeps the run busy while the test types.
        const QString gate = m_env->home.path() + u"/gate"_s;
        show(u"while [ ! -e '%1' ]; do sleep 0.05; done; echo ran >&2; exit 3"_s.arg(gate));
        QTest::mouseClick(runButton(), Qt::LeftButton);
        m_editor->scriptField()->setFocus();
        QTest::keyClicks(m_editor->scriptField(), u" # more"_s);
        QVERIFY(row()->isBusy());
        QVERIFY(!runButton()->isEnabled());
        // Creating the gate lets the original script finish. Its "ran" is shown even though the
        // field now ends in " # more".
        QFile(gate).open(QIODevice::WriteOnly);
        QTRY_VERIFY_WITH_TIMEOUT(!row()->isBusy(), 20000);
        QCOMPARE(row()->resultText(), u"ran"_s);
    }

    void stop()
    {
        // exec replaces the shell with sleep, so stopping ends the sleep process itself.
        show(u"exec sleep 30"_s);
        QVERIFY(!row()->stopButton()->isVisible());
        QTest::mouseClick(runButton(), Qt::LeftButton);
        QVERIFY(row()->stopButton()->isVisible());
        QTest::mouseClick(row()->stopButton(), Qt::LeftButton);
        QTRY_VERIFY(!row()->isBusy());
        // A stopped run counts as a failure with its own message. The stop button hides again and
        // the run button is enabled.
        QCOMPARE(row()->outcome(), TrialRow::Outcome::failure);
        QCOMPARE(row()->resultText(), u"The action was stopped."_s);
        QVERIFY(!row()->stopButton()->isVisible());
        QVERIFY(runButton()->isEnabled());
    }

    void withoutExecutor()
    {
        // Without an executor the run button is disabled, and run() leaves the row idle.
        m_editor = std::make_unique<ScriptEditor>(nullptr);
        m_editor->setAction(KeypadAction::ShellCommand{u"true"_s});
        QVERIFY(!runButton()->isEnabled());
        m_editor->run();
        QVERIFY(!row()->isBusy());
    }

    void appleScriptTexts()
    {
        show(QString());
        // Switching to an AppleScript action changes the placeholder. Typing then emits
        // AppleScript actions, and running one reports that AppleScript is unavailable.
        m_editor->setAction(KeypadAction::AppleScript{});
        QCOMPARE(m_editor->scriptField()->placeholderText(),
                 u"tell application \"Music\" to playpause"_s);
        QTest::keyClicks(m_editor->scriptField(), u"beep"_s);
        QCOMPARE(m_writes.last(), KeypadAction(KeypadAction::AppleScript{u"beep"_s}));
        QTest::mouseClick(runButton(), Qt::LeftButton);
        QTRY_VERIFY(!row()->isBusy());
        QCOMPARE(row()->resultText(), u"AppleScript is not available on this computer."_s);
    }
};

QTEST_MAIN(TestScriptEditor)
#include "TestScriptEditor.moc"
