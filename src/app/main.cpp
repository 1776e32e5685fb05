#include "model/ProfileStore.h"
#include "platform/Workspace.h"
#include "platform/linux/SettingsPreferences.h"
#include "presets/ProfilePresets.h"

#include <QCommandLineParser>
#include <QCoreApplication>

using namespace vostrel;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VOSTREL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Turns a phone or tablet into a remote key panel for this computer."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    SettingsPreferences preferences;
    // Loading the profiles also tidies the key pictures no profile uses any more.
    ProfileStore store(preferences, Workspace::system(), ProfilePresets::catalogue());

    return 0;
}
