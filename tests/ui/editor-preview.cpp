// editor-preview: shows the real editor window on the built-in default
// profile, in a fresh temporary home, for screenshots.
//
//   editor-preview [--size WIDTHxHEIGHT] [--page NAME] [--select SLOT]
//
// The window sits at the top left of the screen at the given size. Once it is
// drawn and on the screen the program prints "ready" on its standard output
// and then runs until it is ended.

#include "model/ProfileStore.h"
#include "platform/Workspace.h"
#include "support/FakePreferences.h"
#include "support/TestEnvironment.h"
#include "ui/EditorView.h"
#include "ui/EditorWindow.h"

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
    parser.addOptions({sizeOption, pageOption, selectOption});
    parser.process(app);

    const QStringList size = parser.value(sizeOption).split(u'x');
    if (size.size() != 2 || size.at(0).toInt() <= 0 || size.at(1).toInt() <= 0)
        parser.showHelp(1);

    test::FakePreferences preferences;
    ProfileStore store(preferences, Workspace::system(), PresetCatalogue{});
    EditorWindow window(store);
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

    window.repaint();
    QCoreApplication::processEvents();
    // A round trip to the display: everything drawn before it is on the screen.
    window.screen()->grabWindow(0, 0, 0, 1, 1);
    QTextStream(stdout) << "ready" << Qt::endl;
    return app.exec();
}
