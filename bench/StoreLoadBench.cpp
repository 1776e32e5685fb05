// Loads a large profile library through ProfileStore and compares the time
// with a bare QJsonDocument parse of the same bytes. The store's load should
// stay within 3x of the parse.
//
//   store-load-bench [ITERATIONS]

#include "model/ProfileStore.h"
#include "platform/DataLocation.h"
#include "platform/Workspace.h"
#include "platform/linux/SettingsPreferences.h"
#include "presets/ProfilePresets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace vostrel;

namespace {

// Ten pages of 48 keys fill the 8 x 6 grid on each page.
KeypadProfile makeProfile(int index)
{
    KeypadProfile p;
    p.id = QUuid::createUuid();
    p.name = QStringLiteral("App %1").arg(index);
    p.columns = 8;
    p.rows = 6;
    p.appBundleID = QStringLiteral("org.example.App%1").arg(index);
    for (int page = 0; page < 10; ++page) {
        KeypadPage pg{QUuid::createUuid(), QStringLiteral("Page %1").arg(page + 1), {}, false};
        for (int position = 0; position < 48; ++position) {
            KeypadButton b;
            b.id = QUuid::createUuid();
            b.position = position;
            b.title = QStringLiteral("Key %1").arg(position);
            b.symbolName = QStringLiteral("star.fill");
            b.tint = KeypadColor{0.2, 0.4, 0.6};
            // The action kind cycles with the position, so each page holds 12 keys of each of the
            // four kinds; position 5 gives 5 % 4 = 1, an OpenURL.
            switch (position % 4) {
            case 0:
                b.action = KeypadAction::Hotkey{{1, KeypadHotkey::Modifiers{1, 2}, u"⇧⌘S"_qs}};
                break;
            case 1:
                b.action =
                    KeypadAction::OpenURL{QStringLiteral("https://example.org/%1").arg(position)};
                break;
            case 2:
                b.action = KeypadAction::Macro{{MacroStep{
                    QUuid::createUuid(), KeypadAction::Media{MediaCommand::volumeUp}, 0.25}}};
                break;
            default:
                b.action = KeypadAction::TypeText{QStringLiteral("hello %1").arg(position)};
            }
            pg.buttons.append(b);
        }
        p.pages.append(pg);
    }
    return p;
}

// No averaging: the element at size / 2 after sorting is returned. For 15 iterations that is index
// 7, the 8th smallest; for an even count it is the upper of the two middle values.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // `atoi` gives 0 for text that is not a number, and `std::max` then lifts it to one iteration.
    const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    // The variables point into the temporary directory and are set before `storageDirectory()` is
    // first asked, so the library file is written beneath it; the directory is removed when `home`
    // leaves scope.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));

    // The check after each store load expects exactly these 100 app profiles.
    ProfileStore::Library library{KeypadProfile::makeDefault(), {}};
    for (int i = 0; i < 100; ++i)
        library.appProfiles.append(makeProfile(i));
    // The bytes are encoded once; the same buffer is written to disk and parsed, so both timings
    // see identical input.
    const QByteArray bytes = encodeDocument(library, JsonFormat::indented);
    DataLocation::writeFileAtomically(ProfileStore::storageDirectory() + QStringLiteral("/") +
                                          ProfileStore::libraryFileName,
                                      bytes);

    SettingsPreferences preferences;
    const Workspace& workspace = Workspace::system();
    QList<double> storeTimes, parseTimes;
    for (int i = 0; i < iterations; ++i) {
        // Each measurement frees what it built before the next one starts.
        QElapsedTimer timer;
        {
            timer.start();
            const QJsonDocument document = QJsonDocument::fromJson(bytes);
            parseTimes.append(timer.nsecsElapsed() / 1e6);
            // Exit code 2 marks broken data, as distinct from the exit code 1 of a slow result.
            if (document.isNull())
                return 2;
        }
        {
            timer.restart();
            // Only the constructor is timed; the count check after it confirms the library was
            // actually read.
            const ProfileStore store(preferences, workspace, PresetCatalogue{});
            storeTimes.append(timer.nsecsElapsed() / 1e6);
            if (store.appProfiles().size() != 100)
                return 2;
        }
    }

    const double storeMs = median(storeTimes);
    const double parseMs = median(parseTimes);
    // For example, 30 ms for the store against 12 ms for the parse gives 2.5, which passes.
    const double ratio = storeMs / parseMs;
    std::printf("library: %.1f MiB, 100 app profiles x 10 pages x 48 keys\n",
                bytes.size() / 1048576.0);
    std::printf("store load (median of %d): %8.2f ms\n", iterations, storeMs);
    std::printf("bare JSON parse (median):  %8.2f ms\n", parseMs);
    std::printf("ratio: %.2fx (target: at most 3x) %s\n", ratio, ratio <= 3.0 ? "OK" : "TOO SLOW");
    return ratio <= 3.0 ? 0 : 1;
}
