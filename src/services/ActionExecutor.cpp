/*
 * Carries out a KeypadAction by dispatching on the type of its payload. Keystrokes, typed text,
 * media keys and audio changes finish before execute() returns. Apps, URLs, files, desktop
 * commands, shell commands and web requests finish later, in callbacks that use the completion's
 * guard as context. A macro runs its steps one after another by calling execute() again from the
 * previous step's callback, so every step passes the permission gate itself, and a timer can wait
 * between steps. Cancelling the outer operation reaches inner process, request and step operations
 * through forwardCancel, and it stops a pending macro timer.
 */
#include "services/ActionExecutor.h"

#include "services/ProcessRunner.h"
#include "services/WebRequestRunner.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace vostrel {

namespace {

// Stopping the outer operation stops the inner one.
void forwardCancel(const Completion<void>& completion, const Operation& inner)
{
    // The inner operation is captured in the handler, so a later cancel of the outer completion
    // still reaches it after this function has returned.
    completion.onCancel([inner] { inner.cancel(); });
}

} // namespace

ActionExecutor::ActionExecutor(const Platform& platform, QObject* parent)
    : QObject(parent), m_platform(platform)
{}

Operation ActionExecutor::execute(const KeypadAction& action, QObject* context,
                                  Completion<void>::Callback done)
{
    // The completion holds the caller's context and callback, and its operation() is the handle
    // the caller gets back for cancelling.
    const Completion<void> completion(context, std::move(done));
    // canPost() is asked on every call and its answer is never kept, so a permission granted since
    // the last run takes effect at once.
    if (action.requiredCapabilities().contains(KeypadCapability::postEvents) &&
        !m_platform.input.canPost()) {
        // Access is requested, but this run still fails; the key has to be pressed again once
        // access is granted.
        m_platform.input.requestAccess();
        completion.complete(ExecutionError::missingPermission());
        return completion.operation();
    }
    perform(action, completion);
    return completion.operation();
}

std::optional<std::chrono::milliseconds> ActionExecutor::macroWait(double delay)
{
    // Written as !(delay > 0) so that NaN, which fails every comparison, also gives no wait.
    if (!(delay > 0))
        return std::nullopt;
    const double longest = double(longestMacroDelay.count());
    const double ms = delay * 1000;
    // Infinity, or a product that overflows to infinity, is capped here, before any conversion to
    // an integer where it would not fit.
    if (!std::isfinite(ms) || ms >= longest)
        return longestMacroDelay;
    // Rounds up, so any positive delay waits at least 1 ms: 0.25 s gives 250 ms, 0.0004 s gives
    // ceil(0.4) = 1 ms, and 5000 s is capped at 3600000 ms.
    return std::chrono::milliseconds(qint64(std::ceil(ms)));
}

quint16 ActionExecutor::keyCodeFor(const KeypadHotkey& hotkey) const
{
    const QString glyphs = hotkey.modifiers.glyphs();
    // If the display does not start with the modifier glyphs, the whole display text is tested
    // instead.
    const QString rest =
        hotkey.display.startsWith(glyphs) ? hotkey.display.mid(glyphs.size()) : hotkey.display;
    // Only a single ASCII letter or digit qualifies, so for a display of the glyphs followed by
    // "K" the current layout's key for "K" is used; names such as "F5" keep the stored code.
    if (rest.size() == 1 && rest.at(0).unicode() < 0x80 && rest.at(0).isLetterOrNumber())
        return m_platform.keyboard.keyCodeForCharacter(rest).value_or(hotkey.keyCode);
    return hotkey.keyCode;
}

void ActionExecutor::perform(const KeypadAction& action, const Completion<void>& completion)
{
    using A = KeypadAction;
    // Dispatches on the payload type at compile time; each branch completes either at once or from
    // a callback of the platform call it starts.
    std::visit(
        [&](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, A::OpenApp>) {
                openApp(p, completion);
            } else if constexpr (std::is_same_v<P, A::OpenURL>) {
                openURL(p.url, completion);
            } else if constexpr (std::is_same_v<P, A::OpenFile>) {
                openFile(p, completion);
            } else if constexpr (std::is_same_v<P, A::RunShortcut>) {
                // Shortcuts actions fail with unavailable every time, without touching the
                // platform.
                completion.complete(
                    ExecutionError::unavailable(ExecutionError::Feature::shortcuts));
            } else if constexpr (std::is_same_v<P, A::Hotkey>) {
                // Posting does not wait for any reply, so completing right away only means that
                // the event was posted.
                m_platform.input.postKeyStroke(keyCodeFor(p.hotkey), p.hotkey.modifiers.rawValue());
                completion.complete();
            } else if constexpr (std::is_same_v<P, A::TypeText>) {
                m_platform.input.typeUnicodeText(p.text);
                completion.complete();
            } else if constexpr (std::is_same_v<P, A::Media>) {
                // Every case returns, and so does the helper it calls; the three key cases go
                // through the permission check in postMediaKey.
                switch (p.command) {
                case MediaCommand::playPause:
                    return postMediaKey(InputEvents::playPauseKey, completion);
                case MediaCommand::nextTrack:
                    return postMediaKey(InputEvents::nextTrackKey, completion);
                case MediaCommand::previousTrack:
                    return postMediaKey(InputEvents::previousTrackKey, completion);
                case MediaCommand::volumeUp:
                    // Each press moves the output volume by volumeStep (1/16). The audio call is
                    // synchronous, so its error is known here.
                    return finishAudio(m_platform.audio.changeVolume(volumeStep), completion);
                case MediaCommand::volumeDown:
                    return finishAudio(m_platform.audio.changeVolume(-volumeStep), completion);
                case MediaCommand::toggleMute:
                    // false selects the output device; the microphone toggle under System passes
                    // true.
                    return finishAudio(m_platform.audio.toggleMute(false), completion);
                }
            } else if constexpr (std::is_same_v<P, A::System>) {
                runDesktopCommand(p.command, completion);
            } else if constexpr (std::is_same_v<P, A::Macro>) {
                // The macro starts at index 0, and each step's callback runs the next one.
                runSteps(p.steps, 0, completion);
            } else if constexpr (std::is_same_v<P, A::GoToPage> ||
                                 std::is_same_v<P, A::OpenFolder>) {
                // The device changes pages by itself.
                completion.complete();
            } else if constexpr (std::is_same_v<P, A::AppleScript>) {
                completion.complete(
                    ExecutionError::unavailable(ExecutionError::Feature::appleScript));
            } else if constexpr (std::is_same_v<P, A::ShellCommand>) {
                // The process result is handed on unchanged, its error included.
                const Operation inner = ProcessRunner::run(
                    m_platform.shell, {QStringLiteral("-l"), QStringLiteral("-c"), p.command}, true,
                    completion.guard(),
                    [completion](const Result<void>& result) { completion.complete(result); });
                forwardCancel(completion, inner);
            } else if constexpr (std::is_same_v<P, A::Request>) {
                // Only success or failure matters here: the int a successful request yields is not
                // used.
                const Operation inner = WebRequestRunner::run(
                    p.request, completion.guard(), [completion](const Result<int>& result) {
                        if (result)
                            completion.complete();
                        else
                            completion.complete(result.error());
                    });
                forwardCancel(completion, inner);
            } else if constexpr (std::is_same_v<P, A::RecentFolder>) {
                // With no handler set, the key fails with fileUnavailable instead of calling an
                // empty std::function, which would throw.
                if (!openRecentFolder) {
                    completion.complete(ExecutionError::fileUnavailable());
                    return;
                }
                // The handler is called synchronously, and any error it returns is passed on as it
                // is.
                if (const std::optional<ActionError> error =
                        openRecentFolder(p.index, p.revealFile))
                    completion.complete(*error);
                else
                    completion.complete();
            }
        },
        action.payload());
}

void ActionExecutor::runSteps(const QList<MacroStep>& steps, qsizetype index,
                              const Completion<void>& completion)
{
    // At or past the end of the list the macro succeeds, so an empty macro completes at once.
    if (index >= steps.size()) {
        completion.complete();
        return;
    }
    // The wait comes from this step's own delay. It is computed before the step runs and applied
    // after the step succeeds.
    const std::optional<std::chrono::milliseconds> wait = macroWait(steps.at(index).delay);
    // The QPointer becomes null if the executor is destroyed while the step is running. Both
    // callbacks check it before running the next step.
    QPointer<ActionExecutor> self(this);
    // Each step goes through execute(), so its permission is checked again, and the outer
    // completion's guard serves as the step's context.
    const Operation step =
        execute(steps.at(index).action, completion.guard(),
                [self, steps, index, wait, completion](const Result<void>& result) {
                    // A failing step ends the whole macro with its error, and no later step runs.
                    if (!result) {
                        completion.complete(result.error());
                        return;
                    }
                    // The executor is gone and the remaining steps cannot run, so the macro ends
                    // as cancelled.
                    if (!self) {
                        completion.complete(ActionError::cancelled());
                        return;
                    }
                    if (!wait) {
                        self->runSteps(steps, index + 1, completion);
                        return;
                    }
                    // The wait follows every step, the last one too.
                    auto* timer = new QTimer(completion.guard());
                    // The timer's parent is the guard, so the timer goes away with the guard if
                    // the guard is destroyed first; otherwise deleteLater frees it once it fires.
                    timer->setSingleShot(true);
                    // PreciseTimer keeps millisecond accuracy; a coarse timer may fire several
                    // percent early or late.
                    timer->setTimerType(Qt::PreciseTimer);
                    // With the guard as context, the connection is dropped when the guard is
                    // destroyed, so the next step never runs against a context that is gone.
                    QObject::connect(timer, &QTimer::timeout, completion.guard(),
                                     [self, steps, index, completion, timer] {
                                         timer->deleteLater();
                                         if (self)
                                             self->runSteps(steps, index + 1, completion);
                                         else
                                             completion.complete(ActionError::cancelled());
                                     });
                    // Cancelling during the wait stops the timer, so the next step is never
                    // started.
                    completion.onCancel([timer] { timer->stop(); });
                    timer->start(*wait);
                });
    // Cancelling the macro cancels the step that is running at that moment.
    forwardCancel(completion, step);
}

void ActionExecutor::postMediaKey(int key, const Completion<void>& completion)
{
    // Media actions need no permission in the gate: ask here.
    if (!m_platform.input.canPost()) {
        m_platform.input.requestAccess();
        completion.complete(ExecutionError::missingPermission());
        return;
    }
    // Completing at once means the key event was posted.
    m_platform.input.postMediaKey(key);
    completion.complete();
}

void ActionExecutor::finishAudio(std::optional<AudioControl::AudioError> error,
                                 const Completion<void>& completion)
{
    // The synchronous audio result becomes the completion: an error means failure and nothing
    // means success.
    if (error)
        completion.complete(*error);
    else
        completion.complete();
}

void ActionExecutor::openApp(const KeypadAction::OpenApp& app, const Completion<void>& completion)
{
    // The display name is captured by value because the callback runs after this method has
    // returned.
    m_platform.workspace.openApplication(
        app.bundleID, completion.guard(),
        [completion, name = app.name](const Workspace::LaunchOutcome& outcome) {
            using Status = Workspace::LaunchOutcome::Status;
            switch (outcome.status) {
            case Status::done:
                return completion.complete();
            case Status::notFound:
                // The name the user knows, never the identifier.
                return completion.complete(ExecutionError::appNotFound(name));
            case Status::failed:
                // Any other failure keeps the system's own description of it.
                return completion.complete(ActionError::system(outcome.description));
            }
        });
}

void ActionExecutor::openURL(const QString& text, const Completion<void>& completion)
{
    const QString address = text.contains(u"://") ? text : QStringLiteral("https://") + text;
    // StrictMode rejects malformed text instead of repairing it, and the scheme check below also
    // rejects a URL that parses but has no scheme.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        completion.complete(ExecutionError::invalidURL());
        return;
    }
    m_platform.workspace.openURL(
        url, completion.guard(), [completion](const Workspace::LaunchOutcome& outcome) {
            // Every outcome other than done, not-found included, reports the system's description.
            if (outcome.status == Workspace::LaunchOutcome::Status::done)
                completion.complete();
            else
                completion.complete(ActionError::system(outcome.description));
        });
}

void ActionExecutor::openFile(const KeypadAction::OpenFile& file,
                              const Completion<void>& completion)
{
    // A bookmark is the other platform's grant of access to the file: here
    // the path alone opens it.
    m_platform.workspace.openFile(file.path, completion.guard(),
                                  [completion](const Workspace::LaunchOutcome& outcome) {
                                      // Every failure becomes fileUnavailable; the system's
                                      // description is never shown for files.
                                      if (outcome.status == Workspace::LaunchOutcome::Status::done)
                                          completion.complete();
                                      else
                                          completion.complete(ExecutionError::fileUnavailable());
                                  });
}

void ActionExecutor::runDesktopCommand(SystemCommand command, const Completion<void>& completion)
{
    using Feature = ExecutionError::Feature;
    // The microphone and Mission Control commands finish inside the switch. The others choose a
    // DesktopCommands member and the Feature to name if the command turns out to be unavailable.
    Feature feature = Feature::lockScreen;
    void (DesktopCommands::*run)(QObject*, DesktopCommands::Callback) = nullptr;
    switch (command) {
    case SystemCommand::toggleMicrophone:
        // true selects the input device, so this mutes or unmutes the microphone.
        return finishAudio(m_platform.audio.toggleMute(true), completion);
    case SystemCommand::missionControl:
        return completion.complete(ExecutionError::unavailable(Feature::missionControl));
    case SystemCommand::lockScreen:
        feature = Feature::lockScreen;
        run = &DesktopCommands::lockScreen;
        break;
    case SystemCommand::sleepDisplay:
        feature = Feature::sleepDisplay;
        run = &DesktopCommands::sleepDisplay;
        break;
    case SystemCommand::screenshot:
        feature = Feature::screenshot;
        run = &DesktopCommands::screenshot;
        break;
    case SystemCommand::showDesktop:
        feature = Feature::showDesktop;
        run = &DesktopCommands::showDesktop;
        break;
    }
    (m_platform.desktop.*
     run)(completion.guard(), [completion, feature](const DesktopCommands::Outcome& outcome) {
        using Status = DesktopCommands::Outcome::Status;
        // feature is captured, so an unavailable outcome names the command that was asked for.
        switch (outcome.status) {
        case Status::done:
            return completion.complete();
        case Status::unavailable:
            return completion.complete(ExecutionError::unavailable(feature));
        case Status::failed:
            return completion.complete(ActionError::system(outcome.description));
        }
    });
}

} // namespace vostrel
