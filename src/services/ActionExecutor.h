#pragma once

// Performs one key action on this computer. Every way of running an action
// ends here: a key pressed on a device, the editor's trial runs and each step
// of a macro.
//
// execute() first checks that the action may run: an action that sends key
// presses needs the desktop's permission, asked afresh every time; without
// it the desktop is asked for it and the action fails before anything is
// done. A macro needs what all of its steps need, and each step is checked
// again when it runs. Then the action is carried out; the result arrives as
// described in services/Operation.h. Actions are not queued: any number may
// run at once.

#include "model/KeypadAction.h"
#include "platform/DesktopCommands.h"
#include "platform/InputEvents.h"
#include "platform/KeyboardLayout.h"
#include "platform/Workspace.h"
#include "services/ActionError.h"
#include "services/AudioControl.h"
#include "services/ExecutionError.h"
#include "services/Operation.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace vostrel {

class ActionExecutor final : public QObject
{
    Q_OBJECT
public:
    using ExecutionError = vostrel::ExecutionError;

    // What the executor acts through. The program passes the session's own:
    // Workspace::system(), InputEvents::system(), KeyboardLayout::system(),
    // an AudioControl over AudioBackend::system(), DesktopCommands::system()
    // and ProcessRunner::shell().
    struct Platform
    {
        const Workspace& workspace;
        InputEvents& input;
        const KeyboardLayout& keyboard;
        AudioControl& audio;
        DesktopCommands& desktop;
        // Runs shell-command actions as a login shell ("-l", "-c", command).
        QString shell;
    };

    // Volume steps of the volume keys.
    static constexpr float volumeStep = 0.0625f;
    // A macro never waits longer than this after a step.
    static constexpr std::chrono::milliseconds longestMacroDelay = std::chrono::hours(1);

    explicit ActionExecutor(const Platform& platform, QObject* parent = nullptr);

    Operation execute(const KeypadAction& action, QObject* context,
                      Completion<void>::Callback done);

    // Opens the folder of a recent-folder key: its rank and whether to show
    // the file in it. Unset, such keys fail with fileUnavailable.
    std::function<std::optional<ActionError>(qint64 index, bool revealFile)> openRecentFolder;

    // The key code a hotkey posts: for a single ASCII letter or digit after
    // the modifier glyphs of its display, the key that types it on the
    // current layout; otherwise, or when no key does, the stored code.
    quint16 keyCodeFor(const KeypadHotkey& hotkey) const;

    // How long a macro waits after a step with this delay in seconds:
    // nothing for zero, negative or NaN, at most longestMacroDelay.
    static std::optional<std::chrono::milliseconds> macroWait(double delay);

private:
    void perform(const KeypadAction& action, const Completion<void>& completion);
    void runSteps(const QList<MacroStep>& steps, qsizetype index,
                  const Completion<void>& completion);
    void postMediaKey(int key, const Completion<void>& completion);
    void finishAudio(std::optional<AudioControl::AudioError> error,
                     const Completion<void>& completion);
    void openApp(const KeypadAction::OpenApp& app, const Completion<void>& completion);
    void openURL(const QString& text, const Completion<void>& completion);
    void openFile(const KeypadAction::OpenFile& file, const Completion<void>& completion);
    void runDesktopCommand(SystemCommand command, const Completion<void>& completion);

    Platform m_platform;
};

} // namespace vostrel
