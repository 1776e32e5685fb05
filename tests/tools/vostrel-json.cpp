// vostrel-json: a test tool that runs one record through the strict JSON
// reader and writer.
//
//   vostrel-json profile    < profile.json
//   vostrel-json action     < action.json
//   vostrel-json downgrade  < profile.json
//   vostrel-json message    < message.json
//   vostrel-json import FILE
//   vostrel-json pairing-key CODE
//   vostrel-json preset BUNDLE-ID COLUMNS ROWS
//
// Prints the document re-encoded as compact JSON with sorted keys and exits 0,
// or prints "error: " and the decoding error and exits 1. "downgrade" prints
// the profile as it is sent to devices that speak protocol version 1.
// "import" runs an export file (at most 256 MiB) through the profile store in
// the data folder that HOME and the XDG variables name, then prints the
// store's library; what it left out, and why, goes to standard error. It
// exits 1 when the file cannot be imported or the library cannot be saved.
// "pairing-key" prints the 32-byte key derived from a pairing code as
// lower-case hexadecimal. "preset" prints the profile built from the app
// preset for BUNDLE-ID on a grid of COLUMNS by ROWS (shortcut keys looked up
// on the keyboard layout of $DISPLAY, if any), or "none" and exits 1 when no
// preset matches.

#include "model/KeypadProfile.h"
#include "model/ProfileStore.h"
#include "platform/FileSnapshot.h"
#include "platform/Workspace.h"
#include "platform/linux/SettingsPreferences.h"
#include "presets/ProfilePresets.h"
#include "server/KeypadMessage.h"
#include "server/LinkSecurity.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <map>

using namespace vostrel;

namespace {

struct Command
{
    const char* usage;
    // Returns the exit code, or -1 for wrong arguments; throws DecodingError
    // or EncodingError.
    std::function<int(const QStringList& args)> run;
};

QByteArray readStandardInput()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

void printLine(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
}

template <typename T>
int reencode(const QStringList&)
{
    const T value = decodeDocument<T>(readStandardInput());
    printLine(encodeDocument(value, JsonFormat::compact));
    return 0;
}

void printLeftOut(const char* kind, const QList<ProfileStore::LeftOut>& leftOut)
{
    for (const ProfileStore::LeftOut& item : leftOut)
        std::fprintf(stderr, "left out %s %s: %s\n", kind, qUtf8Printable(item.name),
                     qUtf8Printable(item.reason));
}

int importFile(const QStringList& args)
{
    if (args.size() != 1)
        return -1;
    const FileSnapshot file = FileSnapshot::take(args.first(), ProfileStore::maxExportFileSize);
    if (file.status() == FileSnapshot::Status::tooLarge) {
        printLine(
            "error: " +
            ProfileStore::ImportError(ProfileStore::ImportError::Kind::tooLarge).text().toUtf8());
        return 1;
    }
    if (!file.isRead()) {
        printLine("error: cannot read " + QFile::encodeName(args.first()) + ": " +
                  file.errorString().toUtf8());
        return 1;
    }
    const QByteArray bytes = QByteArray::fromRawData(file.bytes().data(), file.bytes().size());
    SettingsPreferences preferences;
    ProfileStore store(preferences, Workspace::system(), ProfilePresets::catalogue());
    QList<ProfileStore::LeftOut> leftOutProfiles;
    try {
        const QList<KeypadProfile> profiles =
            ProfileStore::decodeExportProfiles(bytes, &leftOutProfiles);
        const ProfileStore::ImportResult result =
            store.importProfiles(profiles, ProfileStore::decodeExportImages(bytes));
        printLeftOut("profile", leftOutProfiles + result.leftOutProfiles);
        printLeftOut("picture", result.leftOutPictures);
    } catch (const ProfileStore::ImportError& e) {
        printLeftOut("profile", leftOutProfiles);
        printLine("error: " + e.text().toUtf8());
        return 1;
    }
    printLine(encodeDocument(ProfileStore::Library{store.defaultProfile(), store.appProfiles()},
                             JsonFormat::compact));
    return 0;
}

int downgrade(const QStringList&)
{
    const KeypadProfile profile = decodeDocument<KeypadProfile>(readStandardInput());
    printLine(encodeDocument(profile.downgradedForProtocolV1(), JsonFormat::compact));
    return 0;
}

int preset(const QStringList& args)
{
    bool columnsOk = false;
    bool rowsOk = false;
    const qint64 columns = args.value(1).toLongLong(&columnsOk);
    const qint64 rows = args.value(2).toLongLong(&rowsOk);
    if (args.size() != 3 || !columnsOk || !rowsOk)
        return -1;
    const std::optional<KeypadProfile> profile =
        ProfilePresets::makeProfile(args.at(0), columns, rows);
    if (!profile) {
        printLine("none");
        return 1;
    }
    printLine(encodeDocument(*profile, JsonFormat::compact));
    return 0;
}

int pairingKey(const QStringList& args)
{
    if (args.size() != 1)
        return -1;
    printLine(derivePairingKey(args.first()).toHex());
    return 0;
}

const std::map<QString, Command>& commands()
{
    static const std::map<QString, Command> table = {
        {QStringLiteral("profile"), {"profile", reencode<KeypadProfile>}},
        {QStringLiteral("action"), {"action", reencode<KeypadAction>}},
        {QStringLiteral("import"), {"import FILE", importFile}},
        {QStringLiteral("downgrade"), {"downgrade", downgrade}},
        {QStringLiteral("preset"), {"preset BUNDLE-ID COLUMNS ROWS", preset}},
        {QStringLiteral("message"), {"message", reencode<KeypadMessage>}},
        {QStringLiteral("pairing-key"), {"pairing-key CODE", pairingKey}},
    };
    return table;
}

int usage()
{
    std::fputs("usage:\n", stderr);
    for (const auto& [name, command] : commands())
        std::fprintf(stderr, "  vostrel-json %s\n", command.usage);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const auto it = commands().find(args.takeFirst());
    if (it == commands().end())
        return usage();
    try {
        const int code = it->second.run(args);
        return code < 0 ? usage() : code;
    } catch (const DecodingError& e) {
        printLine("error: " + e.message().toUtf8());
    } catch (const EncodingError& e) {
        printLine("error: " + e.description().toUtf8());
    }
    return 1;
}
