// editor-preview: shows the real editor window on the built-in default
// profile, in a fresh temporary home, for screenshots.
//
//   editor-preview [--size WIDTHxHEIGHT] [--page NAME] [--select SLOT]
//                  [--sample-apps] [--open add|transfer|profiles]
//                  [--action webRequest|macro|shellCommand]
//
// --action gives the selected key a sample action of that kind, so the
// inspector shows its form.
//
// The window sits at the top left of the screen at the given size.
// --sample-apps installs a few apps (desktop entries in the temporary home,
// with icons of the Adwaita theme), gives two of them profiles and shows the
// text editor's; as the preview runs without a desktop session, its running
// apps are a fixed sample list. --open opens the profile bar's add menu, its
// export and import menu, or its profile chooser. Once everything is drawn
// and on the screen the program prints "ready" on its standard output and
// then runs until it is ended.

#include "model/ProfileStore.h"
#include "platform/InputEvents.h"
#include "platform/Workspace.h"
#include "presets/ProfilePresets.h"
#include "support/FakePreferences.h"
#include "support/TestEnvironment.h"
#include "ui/EditorView.h"
#include "ui/EditorWindow.h"
#include "ui/InspectorPanel.h"
#include "ui/ProfileBar.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTextStream>
#include <QToolButton>

using namespace vostrel;

namespace {

struct SampleApp
{
    const char* id;
    const char* name;
    const char* icon;
    const char* mimeTypes;
};

// Apps with their desktop entries, as a desktop would have them installed.
constexpr SampleApp sampleApps[] = {
    {"com.apple.Safari", "Safari", "web-browser", ""},
    {"us.zoom.xos", "Zoom", "camera-video", ""},
    {"com.microsoft.VSCode", "Visual Studio Code", "applications-development", "text/plain;"},
    {"org.gnome.TextEditor", "Text Editor", "accessories-text-editor", "text/plain;"},
    {"org.gnome.Calculator", "Calculator", "accessories-calculator", ""},
    {"org.gnome.Nautilus", "Files", "system-file-manager", ""},
    {"org.gnome.Music", "Music Player", "multimedia-player", "audio/mpeg;"},
};

void installSampleApps(const test::TemporaryHome& home)
{
    const QString folder = home.dataHome() + QStringLiteral("/applications");
    QDir().mkpath(folder);
    for (const SampleApp& app : sampleApps) {
        QFile file(folder + u'/' + QLatin1StringView(app.id) + QStringLiteral(".desktop"));
        if (!file.open(QIODevice::WriteOnly))
            continue;
        file.write(QByteArray("[Desktop Entry]\nType=Application\nExec=true\nName=") + app.name +
                   "\nIcon=" + app.icon + "\nMimeType=" + app.mimeTypes + "\n");
    }
}

} // namespace

int main(int argc, char* argv[])
{
    test::TemporaryHome home;
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the editor window for screenshots."));
    parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size."),
                                        QStringLiteral("WIDTHxHEIGHT"), QStringLiteral("1180x720"));
    const QCommandLineOption pageOption(QStringLiteral("page"),
                                        QStringLiteral("Choose the page with this name."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption selectOption(
        QStringLiteral("select"), QStringLiteral("Select this slot."), QStringLiteral("SLOT"));
    const QCommandLineOption samplesOption(QStringLiteral("sample-apps"),
                                           QStringLiteral("Install sample apps with profiles."));
    const QCommandLineOption openOption(QStringLiteral("open"),
                                        QStringLiteral("Open a menu of the profile bar."),
                                        QStringLiteral("add|transfer|profiles"));
    const QCommandLineOption actionOption(QStringLiteral("action"),
                                          QStringLiteral("Give the selected key a sample action."),
                                          QStringLiteral("KIND"));
    parser.addOptions(
        {sizeOption, pageOption, selectOption, samplesOption, openOption, actionOption});
    parser.process(app);

    const QStringList size = parser.value(sizeOption).split(u'x');
    if (size.size() != 2 || size.at(0).toInt() <= 0 || size.at(1).toInt() <= 0)
        parser.showHelp(1);

    test::FakePreferences preferences;
    const bool samples = parser.isSet(samplesOption);
    if (samples)
        installSampleApps(home);
    ProfileStore store(preferences, Workspace::system(), ProfilePresets::catalogue());
    if (samples) {
        store.createProfile(QStringLiteral("org.gnome.Music"), QStringLiteral("Music Player"));
        store.createProfile(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
    }
    EditorServices services;
    services.input = &InputEvents::system();
    EditorWindow window(store, Workspace::system(), services);
    if (samples) {
        window.profileBar()->setRunningApplicationsSource([] {
            QList<RunningApplication> running;
            for (const char* id : {"org.gnome.Nautilus", "org.gnome.Calculator", "us.zoom.xos",
                                   "org.gnome.TextEditor"}) {
                const QString bundleID = QLatin1StringView(id);
                for (const SampleApp& app : sampleApps) {
                    if (bundleID == QLatin1StringView(app.id))
                        running.append({bundleID, QString::fromUtf8(app.name),
                                        RunningApplication::ActivationPolicy::regular});
                }
            }
            return running;
        });
    }
    window.setGeometry(0, 0, size.at(0).toInt(), size.at(1).toInt());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 2;

    EditorView* view = window.editorView();
    if (parser.isSet(pageOption)) {
        const QString name = parser.value(pageOption);
        for (const KeypadPage& page : store.profile().pages) {
            if (page.name == name)
                view->setPageID(page.id);
        }
    }
    if (parser.isSet(selectOption))
        view->setSelection(parser.value(selectOption).toLongLong());
    if (parser.isSet(actionOption)) {
        const std::optional<KeypadButton> key = view->inspector()->key();
        if (!key)
            parser.showHelp(1);
        KeypadButton changed = *key;
        const QString kind = parser.value(actionOption);
        if (kind == u"webRequest") {
            WebRequest request;
            request.url =
                QStringLiteral("http://homeassistant.local:8123/api/services/light/toggle");
            request.method = WebRequest::Method::post;
            request.headers = {{QUuid::createUuid(), QStringLiteral("Authorization"),
                                QStringLiteral("Bearer 7f3c…")}};
            request.body = QStringLiteral("{\"entity_id\": \"light.desk\"}");
            changed.title = QStringLiteral("Desk Light");
            changed.symbolName = QStringLiteral("lightbulb");
            changed.iconID.reset();
            changed.action = KeypadAction::Request{request};
        } else if (kind == u"macro") {
            MacroStep copy;
            copy.action = KeypadAction::Hotkey{
                KeypadHotkey{8, KeypadHotkey::Modifiers{KeypadHotkey::Modifiers::command},
                             QStringLiteral("⌘C")}};
            copy.delay = 0.2;
            MacroStep type;
            type.action = KeypadAction::TypeText{QStringLiteral("Kind regards,")};
            type.delay = 0;
            changed.title = QStringLiteral("Sign Off");
            changed.iconID.reset();
            changed.action = KeypadAction::Macro{{copy, type}};
        } else if (kind == u"shellCommand") {
            changed.title = QStringLiteral("Backup");
            changed.iconID.reset();
            changed.action =
                KeypadAction::ShellCommand{QStringLiteral("rsync -a ~/Projects /media/backup/")};
        } else {
            parser.showHelp(1);
        }
        KeypadProfile profile = store.profile();
        profile.putKey(changed, *view->resolvedPageID());
        store.applyProfile(profile);
    }

    // Let the layouts settle (they ripple up from the forms through several
    // turns of the event loop) before the window is drawn.
    QTest::qWait(300);
    window.repaint();
    QCoreApplication::processEvents();

    // A menu opened as a click on its button opens it, without waiting in it.
    ProfileBar* bar = window.profileBar();
    const auto openMenu = [](QToolButton* button, QMenu* menu) {
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    };
    const QString open = parser.value(openOption);
    if (open == u"add")
        openMenu(bar->addButton(), bar->addMenu());
    else if (open == u"transfer")
        openMenu(bar->transferButton(), bar->transferMenu());
    else if (open == u"profiles")
        bar->profilePicker()->showPopup();
    else if (!open.isEmpty())
        parser.showHelp(1);
    if (!open.isEmpty()) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup || !QTest::qWaitForWindowExposed(popup))
            return 2;
        popup->repaint();
        QCoreApplication::processEvents();
    }
    // A round trip to the display: everything drawn before it is on the screen.
    window.screen()->grabWindow(0, 0, 0, 1, 1);
    QTextStream(stdout) << "ready" << Qt::endl;
    return app.exec();
}
