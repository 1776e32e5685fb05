// Runs every kind of action through the executor: the permission gate and
// the dispatch on recorded platform parts; shell commands as real child
// processes and web requests against a loopback server.

#include "services/ActionExecutor.h"
#include "services/ProcessRunner.h"
#include "support/FakeAudioBackend.h"
#include "support/FakeDesktopCommands.h"
#include "support/FakeInputEvents.h"
#include "support/FakeKeyboardLayout.h"
#include "support/FakePreferences.h"
#include "support/FakeWorkspace.h"
#include "support/HttpRecorder.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTest>

#include <cmath>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

// The text run() returns for a successful result; rows compare against it instead of repeating the
// literal.
const QString done = u"(done)"_s;
// The user text expected whenever input.allowed is false and the action needs to send input, such
// as hotkeys, typed text, media keys, lock screen or a macro holding one of these.
const QString permission = u"Vostrel needs permission to send key presses on this computer."_s;

// The platform parts of one executor, all recording.
struct Bench
{
    test::FakeWorkspace workspace;
    test::FakeInputEvents input;
    // Maps characters to key codes, so "c" is 8, "a" is 0 and "1" is 18. The hotkey rows expect a
    // code from here, not the recorded one, whenever the displayed character is found, so "⌘C"
    // recorded as 99 sends key 8.
    test::FakeKeyboardLayout keyboard{{u"c"_s, 8}, {u"a"_s, 0}, {u"1"_s, 18}};
    test::FakeAudioBackend sound;
    test::FakePreferences preferences;
    // Volume and mute actions go through this control, so their effects land in sound.changes, and
    // any saved levels land in preferences.
    AudioControl audio{sound, preferences};
    test::FakeDesktopCommands desktop;
    // Members are built in declaration order, so audio and executor must stay below the parts they
    // take references to. The process runner is the real shell, which makes shell-command tests
    // start actual child processes.
    ActionExecutor executor{{workspace, input, keyboard, audio, desktop, ProcessRunner::shell()}};

    // Only this id counts as installed, so any other OpenApp id takes the "not installed" path.
    Bench() { workspace.installed.insert(u"org.example.App"_s, u"/apps/app.desktop"_s); }

    // The user text of the result, or "(done)".
    QString run(const KeypadAction& action, int timeout = 20000)
    {
        // Filled by the completion callback, which keeps the result type so run() can tell success
        // from failure.
        std::optional<Result<void>> result;
        executor.execute(action, nullptr, [&](const Result<void>& r) { result = r; });
        // The callback must never fire before execute() returns. qFatal aborts the whole run so a
        // synchronous completion cannot pass unnoticed.
        if (result)
            qFatal("a result arrived inside execute()");
        // Spins the event loop until the result arrives or the timeout in milliseconds runs out.
        // "(no result)" matches no expected text, so a hang fails the comparison instead of
        // blocking the test.
        if (!QTest::qWaitFor([&] { return result.has_value(); }, timeout))
            return u"(no result)"_s;
        // A Result<void> converts to true on success; on failure its error supplies the text shown
        // to the user.
        return *result ? done : result->error().userText();
    }

    // Everything the action did outside, in one list.
    QStringList effects() const
    {
        // The order is fixed: workspace opens, then input events, then sound changes, then desktop
        // calls. Expected lists follow this order, not the order in which a macro ran its steps.
        return workspace.opened + input.events + sound.changes + desktop.calls;
    }
};

// The modifier bits pass through unchanged into the recorded "mods" value, so 2 | 1 is recorded as
// mods 3.
KeypadAction hotkey(quint16 code, qint64 modifiers, const QString& display)
{
    return KeypadAction::Hotkey{KeypadHotkey{code, KeypadHotkey::Modifiers(modifiers), display}};
}

// The delay is in seconds and is waited after the step runs; 0.5 becomes 500 ms in macroWait, and
// the default 0 means no wait.
MacroStep step(const KeypadAction& action, double delay = 0)
{
    MacroStep s;
    s.action = action;
    s.delay = delay;
    return s;
}

KeypadAction macro(const QList<MacroStep>& steps)
{
    return KeypadAction::Macro{steps};
}

} // namespace

// Registers KeypadAction with the meta-type system so QTest::addColumn and QFETCH can carry it in
// a data column.
Q_DECLARE_METATYPE(KeypadAction)

class TestActionExecutor : public QObject
{
    Q_OBJECT

    test::TemporaryHome m_home;

private Q_SLOTS:
    // Each row gives an action, whether input permission is granted, the expected user text and
    // the exact list of outside effects in the order effects() builds it.
    void dispatch_data()
    {
        QTest::addColumn<KeypadAction>("action");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("effects");

        using A = KeypadAction;
        // allowed comes last with a default of true, so only the permission rows have to spell it
        // out.
        const auto row = [](const char* name, const KeypadAction& action, const QString& result,
                            const QStringList& effects, bool allowed = true) {
            QTest::newRow(name) << action << allowed << result << effects;
        };
        const KeypadHotkey::Modifiers cmd{KeypadHotkey::Modifiers::command};

        row("open app", A::OpenApp{u"org.example.App"_s, u"App"_s}, done,
            {u"app:org.example.App"_s});
        // The workspace is still asked to open the app, so the attempt is recorded; the failure
        // text uses the display name, not the id.
        row("app not installed names the app", A::OpenApp{u"com.apple.Safari"_s, u"Safari"_s},
            u"Safari is not installed on this computer."_s, {u"app:com.apple.Safari"_s});
        row("bare host gets https", A::OpenURL{u"example.com/a"_s}, done,
            {u"url:https://example.com/a"_s});
        row("custom scheme unchanged", A::OpenURL{u"vostrel-test://open?x=1"_s}, done,
            {u"url:vostrel-test://open?x=1"_s});
        row("\"://\" anywhere keeps the text", A::OpenURL{u"x-y://host/p"_s}, done,
            {u"url:x-y://host/p"_s});
        // The address fails before the workspace is reached, so nothing is recorded.
        row("address that does not parse", A::OpenURL{u"exa mple.com"_s},
            u"The web address is invalid."_s, {});
        row("open file", A::OpenFile{u"/docs/a.txt"_s, QByteArray("bookmark")}, done,
            {u"file:/docs/a.txt"_s});
        // Shortcuts and AppleScript report themselves unavailable here and touch no platform part.
        row("shortcut", A::RunShortcut{u"Morning"_s},
            u"Shortcuts is not available on this computer."_s, {});
        row("apple script", A::AppleScript{u"beep"_s},
            u"AppleScript is not available on this computer."_s, {});
        // The character after the modifier glyphs is looked up in the layout, so "C" sends key 8
        // rather than the recorded 99.
        row("hotkey letter follows the layout", hotkey(99, 1, u"\u2318C"_s), done,
            {u"key 8 mods 1"_s});
        row("hotkey digit follows the layout",
            hotkey(99, 2 | 1,
                   u"\u21E7\u2318"
                   "1"_s),
            done, {u"key 18 mods 3"_s});
        // A key name of more than one character is not looked up, so the recorded code 96 is sent.
        row("hotkey two characters",
            hotkey(96, 1,
                   u"\u2318"
                   "F5"_s),
            done, {u"key 96 mods 1"_s});
        // The layout has no "é", so the recorded code 14 is kept; the same fallback applies to ";"
        // and to "X" below.
        row("hotkey non-ASCII", hotkey(14, 4, u"\u2325\u00E9"_s), done, {u"key 14 mods 4"_s});
        row("hotkey punctuation", hotkey(41, 1, u"\u2318;"_s), done, {u"key 41 mods 1"_s});
        row("hotkey letter the layout lacks", hotkey(7, 1, u"\u2318X"_s), done,
            {u"key 7 mods 1"_s});
        // Plain "C" with no glyphs is still looked up and sends key 8.
        row("hotkey display without its glyphs", hotkey(99, 1, u"C"_s), done, {u"key 8 mods 1"_s});
        // With only glyphs there is no character to look up, so the recorded 99 is sent.
        row("hotkey glyphs only", hotkey(99, 1, u"\u2318"_s), done, {u"key 99 mods 1"_s});
        // With permission refused, the only effect is the permission request; no key is sent.
        row("hotkey without permission", hotkey(99, 1, u"\u2318C"_s), permission, {u"request"_s},
            false);
        row("type text", A::TypeText{u"h\u00E9llo \U0001F600"_s}, done,
            {u"text h\u00E9llo \U0001F600"_s});
        row("type text without permission", A::TypeText{u"x"_s}, permission, {u"request"_s}, false);
        // Media keys are sent as input events, which is why the play row without permission below
        // is refused.
        row("play", A::Media{MediaCommand::playPause}, done, {u"media 16"_s});
        row("next", A::Media{MediaCommand::nextTrack}, done, {u"media 17"_s});
        row("previous", A::Media{MediaCommand::previousTrack}, done, {u"media 18"_s});
        row("play without permission", A::Media{MediaCommand::playPause}, permission,
            {u"request"_s}, false);
        // The fake output starts at 0.5 and a step is 0.0625, giving 0.5625 up and 0.4375 down.
        row("volume up", A::Media{MediaCommand::volumeUp}, done, {u"volume output 0.5625"_s});
        // Volume goes through the audio control rather than input events, so it needs no input
        // permission.
        row("volume down without permission is fine", A::Media{MediaCommand::volumeDown}, done,
            {u"volume output 0.4375"_s}, false);
        row("mute", A::Media{MediaCommand::toggleMute}, done, {u"mute output on"_s});
        row("microphone", A::System{SystemCommand::toggleMicrophone}, done, {u"mute input on"_s});
        row("lock screen", A::System{SystemCommand::lockScreen}, done, {u"lockScreen"_s});
        row("lock screen without permission", A::System{SystemCommand::lockScreen}, permission,
            {u"request"_s}, false);
        row("show desktop", A::System{SystemCommand::showDesktop}, done, {u"showDesktop"_s});
        row("sleep display", A::System{SystemCommand::sleepDisplay}, done, {u"sleepDisplay"_s});
        row("screenshot", A::System{SystemCommand::screenshot}, done, {u"screenshot"_s});
        row("mission control", A::System{SystemCommand::missionControl},
            u"Mission Control is not available on this computer."_s, {});
        // Page and folder navigation succeed without touching any recorded part.
        row("go to page", A::GoToPage{QUuid::createUuid()}, done, {});
        row("open folder", A::OpenFolder{QUuid::createUuid()}, done, {});
        // With no openRecentFolder handler set, the executor reports the file-open error.
        row("recent folder without a handler", A::RecentFolder{0, false},
            u"The file could not be opened."_s, {});
        row("empty macro", macro({}), done, {});
        // The macro is checked against the needs of all its steps before any step runs, so the
        // OpenApp step never records "app:".
        row("macro needs what its steps need",
            macro({step(A::OpenApp{u"org.example.App"_s, u"App"_s}), step(A::TypeText{u"x"_s})}),
            permission, {u"request"_s}, false);
    }

    void dispatch()
    {
        QFETCH(KeypadAction, action);
        QFETCH(bool, allowed);
        QFETCH(QString, result);
        QFETCH(QStringList, effects);
        // A fresh bench per row keeps recordings and permission state from leaking between rows.
        Bench bench;
        bench.input.allowed = allowed;
        QCOMPARE(bench.run(action), result);
        QCOMPARE(bench.effects(), effects);
    }

    // Every row runs against the same all-failing bench, and each action reaches only the part it
    // uses.
    void platformFailures_data()
    {
        QTest::addColumn<KeypadAction>("action");
        QTest::addColumn<QString>("result");
        using A = KeypadAction;
        QTest::newRow("app launch fails")
            << KeypadAction(A::OpenApp{u"org.example.App"_s, u"App"_s}) << u"could not start"_s;
        // The same failing workspace gives the fixed file text here, not the workspace's message.
        QTest::newRow("file fails") << KeypadAction(A::OpenFile{u"/x"_s, std::nullopt})
                                    << u"The file could not be opened."_s;
        // Opening an address uses the same launch outcome as opening an app.
        QTest::newRow("no app for the address")
            << KeypadAction(A::OpenURL{u"https://example.com"_s}) << u"could not start"_s;
        QTest::newRow("no sound device") << KeypadAction(A::Media{MediaCommand::volumeUp})
                                         << u"The audio device does not support this action."_s;
        QTest::newRow("no microphone") << KeypadAction(A::System{SystemCommand::toggleMicrophone})
                                       << u"The audio device does not support this action."_s;
        QTest::newRow("no screenshot tool")
            << KeypadAction(A::System{SystemCommand::screenshot})
            << u"No screenshot tool is available on this computer."_s;
        QTest::newRow("no way to lock") << KeypadAction(A::System{SystemCommand::lockScreen})
                                        << u"The screen cannot be locked on this computer."_s;
        // A failed status carries its own message through; an unavailable status yields a fixed
        // sentence for each command.
        QTest::newRow("display sleep refused")
            << KeypadAction(A::System{SystemCommand::sleepDisplay}) << u"denied"_s;
        QTest::newRow("no desktop to show") << KeypadAction(A::System{SystemCommand::showDesktop})
                                            << u"The desktop cannot be shown on this computer."_s;
    }

    void platformFailures()
    {
        QFETCH(KeypadAction, action);
        QFETCH(QString, result);
        Bench bench;
        using Status = DesktopCommands::Outcome::Status;
        // One outcome serves every app, address and file launch in this bench.
        bench.workspace.launchOutcome = {Workspace::LaunchOutcome::Status::failed,
                                         u"could not start"_s};
        bench.sound.output.present = false;
        bench.sound.input.present = false;
        // Outcomes are keyed by the command name that desktop.calls records.
        bench.desktop.outcomes = {{u"screenshot"_s, {Status::unavailable, {}}},
                                  {u"lockScreen"_s, {Status::unavailable, {}}},
                                  {u"sleepDisplay"_s, {Status::failed, u"denied"_s}},
                                  {u"showDesktop"_s, {Status::unavailable, {}}}};
        QCOMPARE(bench.run(action), result);
    }

    // Permission is checked again on every run, and granting it back takes effect at once.
    void permissionIsAskedEveryTime()
    {
        Bench bench;
        QCOMPARE(bench.run(KeypadAction::TypeText{u"a"_s}), done);
        bench.input.allowed = false;
        QCOMPARE(bench.run(KeypadAction::TypeText{u"b"_s}), permission);
        bench.input.allowed = true;
        // The macro's own gate, then each step's.
        QCOMPARE(bench.run(macro(
                     {step(KeypadAction::TypeText{u"c"_s}), step(KeypadAction::TypeText{u"d"_s})})),
                 done);
        // Five checks: one for "a", one for the refused "b", then one for the macro's own gate
        // plus one for each of its two steps.
        QCOMPARE(bench.input.checks, 5);
        // The refused run records only "request", and its "b" is never typed.
        QCOMPARE(bench.input.events,
                 (QStringList{u"text a"_s, u"request"_s, u"text c"_s, u"text d"_s}));
    }

    // The handler receives the index and reveal flag unchanged; a returned ActionError becomes the
    // result's user text, and nullopt means success.
    void recentFolders()
    {
        Bench bench;
        QList<QPair<qint64, bool>> calls;
        bench.executor.openRecentFolder = [&](qint64 index,
                                              bool reveal) -> std::optional<ActionError> {
            calls << qMakePair(index, reveal);
            if (index == 7)
                return ActionError(ExecutionError::noRecentFolder());
            return std::nullopt;
        };
        QCOMPARE(bench.run(KeypadAction::RecentFolder{2, true}), done);
        QCOMPARE(bench.run(KeypadAction::RecentFolder{7, false}),
                 u"There is no recent folder for this key yet."_s);
        QCOMPARE(calls, (QList<QPair<qint64, bool>>{{2, true}, {7, false}}));
    }

    void macroWaitsAfterEachStep()
    {
        Bench bench;
        QList<qint64> times;
        QElapsedTimer clock;
        clock.start();
        // Record when each step ran.
        bench.executor.openRecentFolder = [&](qint64, bool) -> std::optional<ActionError> {
            times << clock.elapsed();
            return std::nullopt;
        };
        const KeypadAction mark = KeypadAction::RecentFolder{0, false};
        // Delays of 0, 0.15 and 0.3 seconds; the first step waits nothing afterwards.
        QCOMPARE(bench.run(macro({step(mark, 0), step(mark, 0.15), step(mark, 0.3)})), done);
        const qint64 finished = clock.elapsed();
        QCOMPARE(times.size(), 3);
        // Step 3 waits for step 2's delay; the macro ends after step 3's.
        QVERIFY2(times[2] - times[1] >= 150, qPrintable(QString::number(times[2] - times[1])));
        QVERIFY2(finished - times[2] >= 300, qPrintable(QString::number(finished - times[2])));
    }

    // A failure in a nested macro ends the outer macro too, so "third" is never typed.
    void macroStopsAtTheFirstError()
    {
        Bench bench;
        const QString result = bench.run(macro({
            step(KeypadAction::TypeText{u"first"_s}),
            step(macro({step(KeypadAction::OpenApp{u"com.example.Gone"_s, u"Gone"_s})})),
            step(KeypadAction::TypeText{u"third"_s}),
        }));
        QCOMPARE(result, u"Gone is not installed on this computer."_s);
        // "text first" ran before the app attempt but comes second because effects() lists
        // workspace entries first.
        QCOMPARE(bench.effects(), (QStringList{u"app:com.example.Gone"_s, u"text first"_s}));
    }

    // macroWait turns seconds into an optional count of milliseconds. Zero, negative and NaN give
    // no wait, any positive value rounds up so 0.0001 gives 1 ms, and anything past an hour,
    // infinity included, is capped at 3,600,000 ms.
    void macroWaits_data()
    {
        QTest::addColumn<double>("delay");
        // -1 stands for "no wait", so a single column covers both outcomes.
        QTest::addColumn<qint64>("milliseconds"); // -1: no wait
        const qint64 hour = 3600 * 1000;
        QTest::newRow("zero") << 0.0 << qint64(-1);
        QTest::newRow("negative") << -5.0 << qint64(-1);
        QTest::newRow("not a number") << std::nan("") << qint64(-1);
        QTest::newRow("half a second") << 0.5 << qint64(500);
        QTest::newRow("a sliver rounds up") << 0.0001 << qint64(1);
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << hour;
        QTest::newRow("huge") << 1e300 << hour;
        QTest::newRow("past an hour") << 4000.0 << hour;
    }

    void macroWaits()
    {
        QFETCH(double, delay);
        QFETCH(qint64, milliseconds);
        const auto wait = ActionExecutor::macroWait(delay);
        QCOMPARE(wait ? wait->count() : qint64(-1), milliseconds);
    }

    // An infinite delay is capped at one hour, so without the cancel this test would wait that
    // long.
    void cancelEndsAMacroWait()
    {
        Bench bench;
        std::optional<Result<void>> result;
        const Operation running = bench.executor.execute(
            macro({step(KeypadAction::TypeText{u"a"_s}, std::numeric_limits<double>::infinity()),
                   step(KeypadAction::TypeText{u"b"_s})}),
            nullptr, [&](const Result<void>& r) { result = r; });
        // Waits until the first step has typed, so the cancel falls inside the delay rather than
        // before the macro starts.
        QTRY_COMPARE(bench.input.events, QStringList{u"text a"_s});
        QVERIFY(running.isRunning());
        running.cancel();
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->error().isCancellation());
        // After the cancel, the second step is never typed.
        QCOMPARE(bench.input.events, QStringList{u"text a"_s});
    }

    void shellCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("result");
        QTest::newRow("success") << u"true"_s << done;
        // Of three lines on standard error, the expected text keeps the last two, joined by a
        // space.
        QTest::newRow("error text")
            << u"echo one >&2; echo two >&2; echo three >&2; exit 4"_s << u"two three"_s;
        // pwd prints the working directory to standard error, and the failure text must equal the
        // home folder that TemporaryHome sets up.
        QTest::newRow("runs in the home folder") << u"pwd >&2; exit 1"_s << QDir::homePath();
        // A failure with nothing on standard error gets the generic sentence.
        QTest::newRow("silent failure") << u"exit 1"_s << u"The action could not be completed."_s;
    }

    void shellCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, result);
        Bench bench;
        QCOMPARE(bench.run(KeypadAction::ShellCommand{command}), result);
    }

    void cancelStopsAShellCommand()
    {
        Bench bench;
        std::optional<Result<void>> result;
        const Operation running =
            bench.executor.execute(KeypadAction::ShellCommand{u"sleep 60"_s}, nullptr,
                                   [&](const Result<void>& r) { result = r; });
        // Cancels right after starting, long before the 60-second child could end, so only a
        // cancellation can finish the operation.
        running.cancel();
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->error().isCancellation());
    }

    // Each secret (the command text, the URL's query token, the header value and the typed text)
    // contains "secret", and the captured log must never mention it.
    void scriptsAndHeadersAreNeverLogged()
    {
        // Debug output is on, so anything said at any level is caught.
        QLoggingCategory::setFilterRules(u"*.debug=true"_s);
        test::LogCapture log;
        test::HttpRecorder server;
        server.answer = [](const QByteArray&) { return QByteArray(); }; // never answers
        Bench bench;
        QCOMPARE(
            bench.run(KeypadAction::ShellCommand{u"echo secret-command-42 >/dev/null; exit 3"_s}),
            u"The action could not be completed."_s);
        WebRequest request;
        request.url = server.url(u"/hook?token=secret-url-42"_s);
        request.headers = {WebRequest::Header{QUuid::createUuid(), u"Authorization"_s,
                                              u"Bearer secret-header-42"_s}};
        std::optional<Result<void>> result;
        const Operation running = bench.executor.execute(
            KeypadAction::Request{request}, nullptr, [&](const Result<void>& r) { result = r; });
        // Waits until the server has seen the request, so it was fully sent and had every chance
        // to be logged before the cancel.
        QTRY_COMPARE(server.requests.size(), 1);
        running.cancel();
        QTRY_VERIFY(result.has_value());
        // The refused-permission path must not log the text it would have typed either.
        bench.input.allowed = false;
        QCOMPARE(bench.run(KeypadAction::TypeText{u"secret-text-42"_s}), permission);
        // The rules are reset before the check, so a failing verify cannot leave debug logging on
        // for later tests.
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(!log.mentions(u"secret"_s));
    }

    void webRequests()
    {
        test::HttpRecorder server;
        // /missing answers 404 and every other path answers 204, which must count as success.
        server.answer = [](const QByteArray& path) {
            return path == "/missing" ? test::HttpRecorder::response(404, "Nope")
                                      : test::HttpRecorder::response(204, "No Content");
        };
        Bench bench;
        WebRequest request;
        request.url = server.url(u"/hook"_s);
        request.method = WebRequest::Method::post;
        request.body = u"{\"on\":true}"_s;
        QCOMPARE(bench.run(KeypadAction::Request{request}), done);
        QCOMPARE(server.requests.size(), 1);
        // The body reaches the server byte for byte as its UTF-8 text.
        QCOMPARE(server.requests.first().body, QByteArray("{\"on\":true}"));
        request.url = server.url(u"/missing"_s);
        // A status outside success becomes user text that names the code.
        QCOMPARE(bench.run(KeypadAction::Request{request}),
                 u"The server answered with status 404 (not found)."_s);
    }
};

// Runs the tests without a GUI, with the event loop that qWaitFor and the QTRY macros spin.
QTEST_GUILESS_MAIN(TestActionExecutor)
#include "TestActionExecutor.moc"
