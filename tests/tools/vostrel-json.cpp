// vostrel-json: a test tool that runs one record through the strict JSON
// reader and writer.
//
//   vostrel-json profile    < profile.json
//   vostrel-json action     < action.json
//   vostrel-json message    < message.json
//   vostrel-json pairing-key CODE
//
// Prints the document re-encoded as compact JSON with sorted keys and exits 0,
// or prints "error: " and the decoding error and exits 1. pairing-key prints
// the 32-byte key derived from a pairing code as lower-case hexadecimal.

#include "model/KeypadProfile.h"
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
    // Returns the exit code; throws DecodingError or EncodingError.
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

int pairingKey(const QStringList& args)
{
    if (args.size() != 1) {
        std::fputs("usage: vostrel-json pairing-key CODE\n", stderr);
        return 2;
    }
    printLine(derivePairingKey(args.first()).toHex());
    return 0;
}

const std::map<QString, Command>& commands()
{
    static const std::map<QString, Command> table = {
        {QStringLiteral("profile"), {"profile", reencode<KeypadProfile>}},
        {QStringLiteral("action"), {"action", reencode<KeypadAction>}},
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
        return it->second.run(args);
    } catch (const DecodingError& e) {
        printLine("error: " + e.message().toUtf8());
    } catch (const EncodingError& e) {
        printLine("error: " + e.description().toUtf8());
    }
    return 1;
}
