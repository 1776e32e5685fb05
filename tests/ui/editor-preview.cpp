// editor-preview: shows the real editor window on the built-in default
// profile, in a fresh temporary home, for screenshots.
//
//   editor-preview [--size WIDTHxHEIGHT] [--page NAME] [--select SLOT]
//                  [--action webRequest|macro|shellCommand]
//
// --action gives the selected key a sample action of that kind, so the
// inspector shows its form.
//
// The window sits at the top left of the screen at the given size. Once it is
// drawn and on the screen the program prints "ready" on its standard output
// and then runs until it is ended.

#include "model/ProfileStore.h"
#include "platform/InputEvents.h"
#include "platform/Workspace.h"
#include "support/FakePreferences.h"
#include "support/TestEnvironment.h"
#include "ui/EditorView.h"
#include "ui/EditorWindow.h"
#include "ui/InspectorPanel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTest>
#include <QTextStream>

using namespace vostrel;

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
    const QCommandLineOption actionOption(QStringLiteral("action"),
                                          QStringLiteral("Give the selected key a sample action."),
                                          QStringLiteral("KIND"));
    parser.addOptions({sizeOption, pageOption, selectOption, actionOption});
    parser.process(app);

    const QStringList size = parser.value(sizeOption).split(u'x');
    if (size.size() != 2 || size.at(0).toInt() <= 0 || size.at(1).toInt() <= 0)
        parser.showHelp(1);

    test::FakePreferences preferences;
    ProfileStore store(preferences, Workspace::system(), PresetCatalogue{});
    EditorServices services;
    services.input = &InputEvents::system();
    EditorWindow window(store, Workspace::system(), services);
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
    // A round trip to the display: everything drawn before it is on the screen.
    window.screen()->grabWindow(0, 0, 0, 1, 1);
    QTextStream(stdout) << "ready" << Qt::endl;
    return app.exec();
}
