/*
 * Edits the script text of an AppleScript or shell-command action and runs it on demand through
 * the executor. Typing rebuilds m_action with the new text under its current kind, resets the
 * trial row and emits edited(). setAction() puts the text into the field without emitting, and
 * refreshes the prompt and hint only when the kind changes. run() keeps a single Operation in
 * m_running, which stop() and the destructor cancel.
 */
#include "ui/ScriptEditor.h"

#include "services/ActionExecutor.h"
#include "services/ProcessRunner.h"
#include "ui/FormText.h"
#include "ui/GrowingTextEdit.h"
#include "ui/TrialRow.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vostrel {

ScriptEditor::ScriptEditor(ActionExecutor* executor, QWidget* parent)
    : QWidget(parent), m_executor(executor), m_action(KeypadAction::ShellCommand{})
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field = new GrowingTextEdit(3, 12, this);
    m_field->setMonospaced(true);
    m_field->setAccessibleName(tr("Script"));
    layout->addWidget(m_field);
    m_hint = FormText::caption(QString(), this);
    layout->addWidget(m_hint);
    m_row = new TrialRow(tr("Run Now"), QStringLiteral("play.fill"), true, this);
    if (!m_executor)
        m_row->button()->setToolTip(tr("Scripts can be tried once the server runs."));
    layout->addWidget(m_row);

    connect(m_field, &GrowingTextEdit::textEdited, this, [this](const QString& text) {
        m_action = withScriptText(m_action, text);
        textChanged(text);
        Q_EMIT edited(m_action);
    });
    connect(m_row, &TrialRow::triggered, this, &ScriptEditor::run);
    connect(m_row, &TrialRow::stopRequested, this, &ScriptEditor::stop);
    updateTexts();
    // Marks the empty field as blank at the start, so "Run Now" is off.
    textChanged(QString());
}

ScriptEditor::~ScriptEditor()
{
    // A run nobody can see or stop any more ends with its form.
    m_running.cancel();
}

QString ScriptEditor::scriptText(const KeypadAction& action)
{
    if (const auto* script = action.get<KeypadAction::AppleScript>())
        return script->source;
    if (const auto* command = action.get<KeypadAction::ShellCommand>())
        return command->command;
    return {};
}

KeypadAction ScriptEditor::withScriptText(const KeypadAction& action, const QString& text)
{
    // Any kind other than AppleScript becomes a shell command, so passing a different action here
    // changes its kind.
    if (action.is<KeypadAction::AppleScript>())
        return KeypadAction::AppleScript{text};
    return KeypadAction::ShellCommand{text};
}

void ScriptEditor::setAction(const KeypadAction& action)
{
    const QString before = scriptText(m_action);
    const bool kindChanged = action.kind() != m_action.kind();
    m_action = action;
    const QString text = scriptText(action);
    m_field->setText(text);
    if (kindChanged)
        updateTexts();
    // Comparing with the old text lets an unchanged script keep the result it shows.
    if (text != before)
        textChanged(text);
}

void ScriptEditor::updateTexts()
{
    if (m_action.is<KeypadAction::AppleScript>()) {
        m_field->setPrompt(QStringLiteral("tell application \"Music\" to playpause"));
        m_hint->setText(tr("AppleScript does not run on this computer: a key with a script of "
                           "this kind reports that it is not available."));
    } else {
        m_field->setPrompt(QStringLiteral("open -a Terminal ~/Projects"));
        m_hint->setText(tr("Runs in your login shell (%1) in your home folder, with your PATH.")
                            .arg(QFileInfo(ProcessRunner::shell()).fileName()));
    }
}

void ScriptEditor::textChanged(const QString& text)
{
    m_row->clearResult();
    // Without an executor the input counts as blank whatever the text, so "Run Now" stays off.
    m_row->setInputBlank(text.trimmed().isEmpty() || !m_executor);
}

void ScriptEditor::run()
{
    // Ignores a press while a run is going, and a script made only of whitespace.
    if (!m_executor || m_running.isRunning() || scriptText(m_action).trimmed().isEmpty())
        return;
    m_row->clearResult();
    m_row->setBusy(true);
    // Busy is cleared in the callback after success and failure alike, so the row always leaves
    // its busy state when a result arrives.
    m_running = m_executor->execute(m_action, this, [this](const Result<void>& result) {
        if (result)
            m_row->showSuccess(tr("Done"));
        else
            m_row->showFailure(result.error().userText());
        m_row->setBusy(false);
    });
}

void ScriptEditor::stop()
{
    m_running.cancel();
}

} // namespace vostrel
