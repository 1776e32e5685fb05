/*
 * Starts the desktop program. It falls back to the offscreen platform when no display is set,
 * names the application, and parses the command line. It then makes SIGTERM and SIGINT end the
 * event loop through a socket pair, and fills VostrelMacApp::Platform with the Linux services,
 * most of them objects on main's stack. The app is built from that, the server's state is echoed
 * to the terminal, and the event loop runs. The local services are declared before `vostrel`, so
 * C++ destroys them after it and the pointers it holds stay valid for its whole life.
 */
#include "model/ProfileStore.h"
#include "platform/AudioBackend.h"
#include "platform/DesktopCommands.h"
#include "platform/HostName.h"
#include "platform/InputEvents.h"
#include "platform/KeyboardLayout.h"
#include "platform/ServiceAdvertiser.h"
#include "platform/Workspace.h"
#include "platform/linux/FileManagerViewer.h"
#include "platform/linux/LinuxFocusedDocumentProbe.h"
#include "platform/linux/LinuxSecretStore.h"
#include "platform/linux/MprisPlayerSource.h"
#include "platform/linux/RecentlyUsedIndex.h"
#include "platform/linux/SettingsPreferences.h"
#include "presets/ProfilePresets.h"
#include "server/KeypadServer.h"
#include "services/ProcessRunner.h"
#include "ui/VostrelMacApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace vostrel;

namespace {

// End 0 is watched by the event loop and end 1 is written by the signal handler; both stay -1 when
// socketpair fails, and in that case no handler is installed.
int quitSignalPipe[2] = {-1, -1};

// Runs in signal context, so it only calls write(), which is async-signal-safe. A failed or short
// write is ignored: an unread byte is already pending, so the quit still happens.
void forwardQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitSignalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop like a quit from the menu: between two
// events, with every file already written whole.
void quitOnSignals(QCoreApplication& app)
{
    // On failure, return before touching the signal handlers, so SIGTERM and SIGINT keep their
    // default action and end the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, quitSignalPipe) != 0)
        return;
    // Parented to the app, so it is deleted with it.
    auto* notifier = new QSocketNotifier(quitSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // The byte is never read, so the notifier would keep firing while it is pending; disabling
        // it makes further signals harmless.
        notifier->setEnabled(false);
        // Ends the event loop without asking the windows: the panel window
        // never closes, and would keep the program from ending.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = forwardQuitSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted in the main thread resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Tells the person who started the program what the server does, from its
// state now on; the tray panel shows the same.
void reportServerState(const KeypadServer& server)
{
    // Shared pointers give the lambdas, which Qt copies into each connection, one stream per
    // output that outlives this function.
    auto out = std::make_shared<QTextStream>(stdout);
    auto err = std::make_shared<QTextStream>(stderr);
    // Captures the server by reference; each connection uses the server as its context, so it is
    // dropped when the server is destroyed.
    const auto reportListener = [&server, out, err] {
        const KeypadServer::ListenerState& state = server.listenerState();
        if (state.phase == KeypadServer::ListenerState::Phase::running) {
            *out << QStringLiteral("Serving devices on port %1 as \u201C%2\u201D.")
                        .arg(server.port().value_or(0))
                        .arg(server.macName())
                 << Qt::endl;
        } else if (state.phase == KeypadServer::ListenerState::Phase::failed) {
            *err << QStringLiteral("Not serving devices: %1").arg(state.failure) << Qt::endl;
        }
    };
    // The signal reports only changes, so the state at start is printed once by hand. Phases other
    // than running and failed print nothing.
    reportListener();
    QObject::connect(&server, &KeypadServer::listenerStateChanged, &server, reportListener);
    // A new code is printed. A cleared code prints "Pairing closed." only when no device paired;
    // after a success the handler below reports instead.
    QObject::connect(&server, &KeypadServer::pairingCodeChanged, &server, [&server, out] {
        if (const std::optional<QString>& code = server.pairingCode()) {
            *out << QStringLiteral("Pairing code %1 (port %2): enter it on the device within "
                                   "3 minutes.")
                        .arg(*code)
                        .arg(server.pairingPort().value_or(0))
                 << Qt::endl;
        } else if (!server.pairingSucceededDevice()) {
            *out << QStringLiteral("Pairing closed.") << Qt::endl;
        }
    });
    QObject::connect(
        &server, &KeypadServer::pairingSucceededDeviceChanged, &server, [&server, out] {
            if (const auto& device = server.pairingSucceededDevice())
                *out << QStringLiteral("Paired with \u201C%1\u201D.").arg(*device) << Qt::endl;
        });
}

} // namespace

int main(int argc, char* argv[])
{
    // With nothing to draw on, run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Created after the platform variable is set, since QApplication reads it when it starts.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VOSTREL_VERSION));
    QGuiApplication::setDesktopFileName(VostrelMacApp::bundleIdentifier);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Turns a phone or tablet into a remote key panel for this computer."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption pair(
        QStringLiteral("pair"),
        QStringLiteral(
            "Without a display: open a pairing window at start and print its 6-digit "
            "code. With a display, pair from the tray panel's \u201CPair Device\u2026\u201D."));
    parser.addOption(pair);
    // Exits the process for --help, --version or an unknown option.
    parser.process(app);

    quitOnSignals(app);

    // The shell depends on the platform plugin in use (offscreen included) and on whether a system
    // tray exists.
    const VostrelMacApp::Shell shell = VostrelMacApp::chooseShell(
        QGuiApplication::platformName(), QSystemTrayIcon::isSystemTrayAvailable());

    SettingsPreferences preferences;
    LinuxSecretStore secrets;
    MprisPlayerSource players;
    RecentlyUsedIndex recentDocuments;
    FileManagerViewer fileViewer;
    LinuxFocusedDocumentProbe focusedDocument;
    VostrelMacApp::Platform platform;
    platform.server.preferences = &preferences;
    platform.server.secrets = &secrets;
    platform.server.workspace = &Workspace::system();
    platform.server.advertiser = &ServiceAdvertiser::system();
    platform.server.input = &InputEvents::system();
    platform.server.keyboard = &KeyboardLayout::system();
    platform.server.audio = &AudioBackend::system();
    platform.server.desktop = &DesktopCommands::system();
    platform.server.players = &players;
    platform.server.recentDocuments = &recentDocuments;
    platform.server.fileViewer = &fileViewer;
    platform.server.focusedDocument = &focusedDocument;
    platform.server.shell = ProcessRunner::shell();
    // A function rather than a string, so the name is read each time it is asked for.
    platform.server.hostName = [] { return hostDisplayName(); };
    platform.presets = ProfilePresets::catalogue();
    // Loading the profiles also tidies the key pictures no profile uses any
    // more; the server starts serving at once.
    VostrelMacApp vostrel(std::move(platform), shell);
    reportServerState(vostrel.server());
    // With a display, --pair only prints a note and pairing waits for the panel.
    if (parser.isSet(pair)) {
        // Pairing belongs to the panel; a program without a display has none.
        if (shell == VostrelMacApp::Shell::headless)
            vostrel.server().startPairing();
        else
            QTextStream(stderr) << QStringLiteral(
                                       "--pair is for running without a display: "
                                       "pair from the panel's \u201CPair Device\u2026\u201D.")
                                << Qt::endl;
    }

    return app.exec();
}
