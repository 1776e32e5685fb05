#pragma once

// The form of the two script kinds (AppleScript, shell command): the script
// in a monospaced field, a line on how it runs, and "Run Now", which runs the
// action on this computer through the executor that runs key presses and
// shows whether it worked. A run can be stopped with "Stop"; it is stopped
// too when the form closes, and its result never reaches a closed form. Any
// change of the script clears the result shown.

#include "model/KeypadAction.h"
#include "services/Operation.h"

#include <QWidget>

class QLabel;

namespace vostrel {

class ActionExecutor;
class GrowingTextEdit;
class TrialRow;

class ScriptEditor final : public QWidget
{
    Q_OBJECT

public:
    // `executor` may be null: "Run Now" stays off.
    ScriptEditor(ActionExecutor* executor, QWidget* parent = nullptr);
    ~ScriptEditor() override;

    // The action edited (an AppleScript or shell-command action); its text
    // is put into the field in place.
    void setAction(const KeypadAction& action);
    const KeypadAction& action() const { return m_action; }

    // The script text of an AppleScript or shell-command action.
    static QString scriptText(const KeypadAction& action);
    static KeypadAction withScriptText(const KeypadAction& action, const QString& text);

    void run();
    void stop();
    bool isRunning() const { return m_running.isRunning(); }

    GrowingTextEdit* scriptField() const { return m_field; }
    QLabel* hint() const { return m_hint; }
    TrialRow* runRow() const { return m_row; }

Q_SIGNALS:
    void edited(const vostrel::KeypadAction& action);

private:
    void textChanged(const QString& text);
    void updateTexts();

    ActionExecutor* m_executor;
    KeypadAction m_action;
    GrowingTextEdit* m_field = nullptr;
    QLabel* m_hint = nullptr;
    TrialRow* m_row = nullptr;
    Operation m_running;
};

} // namespace vostrel
