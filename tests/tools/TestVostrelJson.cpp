// Runs the vostrel-json tool as a child process, as scripts and other tools use it.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Each test runs the built tool binary, whose path comes from VOSTREL_JSON_PATH, and checks its
// exit code and output streams. No code of the tool is linked into the test.
class TestVostrelJson : public QObject
{
    Q_OBJECT

    struct Result
    {
        // The child's exit code, or -1 when it did not finish within 30 s.
        int exitCode;
        // Standard output in full; the tool's error messages also appear here, as 'error: ' lines.
        QByteArray out;
        // Standard error in full, where an import lists what it left out.
        QByteArray err;
    };

    // Writes `input` to the child's standard input and waits up to 30 s for the child to end.
    static Result run(const QStringList& args, const QByteArray& input,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        // Without a display, preset shortcuts keep their fallback key codes.
        QProcessEnvironment environment = env;
        // The caller's environment is copied first, so removing DISPLAY here never touches the
        // environment that was passed in.
        environment.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(environment);
        p.start(QStringLiteral(VOSTREL_JSON_PATH), args);
        p.write(input);
        // Closing the write channel gives the tool end of input; a tool reading standard input to
        // its end would otherwise never finish.
        p.closeWriteChannel();
        if (!p.waitForFinished(30000))
            return {-1, {}, {}};
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }

    // A home of its own for the tool under `root`.
    static QProcessEnvironment homeEnvironment(const QString& root)
    {
        // Only HOME, the data folder and the config folder are redirected; every other variable
        // comes from the test's own environment.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, root);
        env.insert(u"XDG_DATA_HOME"_s, root + u"/data"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, root + u"/config"_s);
        return env;
    }

private Q_SLOTS:
    // Each row gives the arguments, standard input, the expected exit code and the exact standard
    // output. An empty expected output stands for any 'error: ' line, as reencodes checks.
    void reencodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");

        // Keys come out sorted, the unknown member x is dropped, whitespace is removed and one
        // newline ends the output.
        QTest::newRow("action sorted and compact")
            << QStringList{u"action"_s}
            << QByteArray("{ \"recentFolder\": { \"revealFile\": true, \"index\": 2, \"x\": 0 } }")
            << 0 << QByteArray("{\"recentFolder\":{\"index\":2,\"revealFile\":true}}\n");
        // An enum object needs exactly one key. {} has none, which gives exit 1 with the message
        // on standard output.
        QTest::newRow("action one-key rule")
            << QStringList{u"action"_s} << QByteArray("{}") << 1
            << QByteArray("error: Invalid number of keys found, expected one.\n");
        // UUIDs are printed in upper case, and a page without isFolder has it written out as
        // false.
        QTest::newRow("profile")
            << QStringList{u"profile"_s}
            << QByteArray("{\"rows\":1,\"pages\":[{\"name\":\"M\",\"buttons\":[],\"id\":"
                          "\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\"}],\"name\":\"D\",\"id\":"
                          "\"6ba7b810-9dad-11d1-80b4-00c04fd430c9\",\"columns\":2}")
            << 0
            << QByteArray("{\"columns\":2,\"id\":\"6BA7B810-9DAD-11D1-80B4-00C04FD430C9\","
                          "\"name\":\"D\",\"pages\":[{\"buttons\":[],\"id\":"
                          "\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\",\"isFolder\":false,"
                          "\"name\":\"M\"}],\"rows\":1}\n");
        // The missing required member is reported by name.
        QTest::newRow("profile missing member")
            << QStringList{u"profile"_s}
            << QByteArray("{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\"}") << 1
            << QByteArray("error: name: required member is missing\n");
        // Downgrade replaces the webRequest and recentFolder actions with empty macros, also
        // inside a macro's steps, while delays and other steps stay. The button that had no symbol
        // gets symbol network.
        QTest::newRow("downgrade")
            << QStringList{u"downgrade"_s}
            << QByteArray("{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c9\",\"name\":\"D\","
                          "\"columns\":2,\"rows\":1,\"appBundleID\":\"org.gnome.TextEditor\","
                          "\"pages\":[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"name\":"
                          "\"M\",\"buttons\":[{\"id\":\"00000000-0000-0000-0000-000000000001\","
                          "\"position\":0,\"title\":\"W\",\"action\":{\"webRequest\":{\"_0\":"
                          "{\"url\":\"127.0.0.1\",\"method\":\"POST\",\"headers\":[],\"body\":"
                          "\"\"}}},\"longPressAction\":{\"recentFolder\":{\"index\":1,"
                          "\"revealFile\":true}}},{\"id\":\"00000000-0000-0000-0000-000000000002\","
                          "\"position\":1,\"title\":\"R\",\"symbolName\":\"star\",\"action\":"
                          "{\"macro\":{\"_0\":[{\"id\":\"00000000-0000-0000-0000-00000000000a\","
                          "\"action\":{\"recentFolder\":{\"index\":0,\"revealFile\":false}},"
                          "\"delay\":0.5},{\"id\":\"00000000-0000-0000-0000-00000000000b\","
                          "\"action\":{\"typeText\":{\"_0\":\"x\"}},\"delay\":0}]}}}]}]}")
            << 0
            << QByteArray("{\"appBundleID\":\"org.gnome.TextEditor\",\"columns\":2,\"id\":"
                          "\"6BA7B810-9DAD-11D1-80B4-00C04FD430C9\",\"name\":\"D\",\"pages\":"
                          "[{\"buttons\":[{\"action\":{\"macro\":{\"_0\":[]}},\"id\":"
                          "\"00000000-0000-0000-0000-000000000001\",\"longPressAction\":{\"macro\":"
                          "{\"_0\":[]}},\"position\":0,\"symbolName\":\"network\",\"title\":"
                          "\"W\"},{\"action\":{\"macro\":{\"_0\":[{\"action\":{\"macro\":"
                          "{\"_0\":[]}},\"delay\":0.5,\"id\":"
                          "\"00000000-0000-0000-0000-00000000000A\"},{\"action\":{\"typeText\":"
                          "{\"_0\":\"x\"}},\"delay\":0,\"id\":"
                          "\"00000000-0000-0000-0000-00000000000B\"}]}},\"id\":"
                          "\"00000000-0000-0000-0000-000000000002\",\"position\":1,\"symbolName\":"
                          "\"star\",\"title\":\"R\"}],\"id\":"
                          "\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\",\"isFolder\":false,\"name\":"
                          "\"M\"}],\"rows\":1}\n");
        // A profile that does not parse cannot be downgraded; the bad id is reported.
        QTest::newRow("downgrade of an unreadable profile")
            << QStringList{u"downgrade"_s}
            << QByteArray("{\"id\":\"x\",\"name\":\"D\",\"columns\":2,\"rows\":1,"
                          "\"pages\":[]}")
            << 1 << QByteArray("error: id: not a valid UUID string\n");
        // Malformed JSON fails with exit 1; only the 'error: ' prefix is checked, not the wording.
        QTest::newRow("not JSON") << QStringList{u"profile"_s} << QByteArray("{") << 1
                                  << QByteArray();
        // message upper-cases UUIDs as well.
        QTest::newRow("message")
            << QStringList{u"message"_s}
            << QByteArray("{\"trigger\": {\"buttonID\": \"6b1e2c44-0a7d-4f3b-9c55-2d8e71a0b3f6\"}}")
            << 0
            << QByteArray(
                   "{\"trigger\":{\"buttonID\":\"6B1E2C44-0A7D-4F3B-9C55-2D8E71A0B3F6\"}}\n");
        // Two keys break the one-key rule just as none does.
        QTest::newRow("message one-key rule")
            << QStringList{u"message"_s} << QByteArray("{\"ping\":{},\"pong\":{}}") << 1
            << QByteArray("error: Invalid number of keys found, expected one.\n");
        // A type error names the dotted path to the member.
        QTest::newRow("message wrong type")
            << QStringList{u"message"_s} << QByteArray("{\"setEditing\":{\"_0\":1}}") << 1
            << QByteArray("error: setEditing._0: expected true or false\n");
        // The expected hex line fixes the key derived from code 000417, printed in lower case on
        // one line.
        QTest::newRow("pairing key")
            << QStringList{u"pairing-key"_s, u"000417"_s} << QByteArray() << 0
            << QByteArray("e12d67fece512052e5d526bb40b1e3aaad59db07873f620930f52e1c92e2e760\n");
        // A missing argument is a usage error: exit 2 with nothing on standard output.
        QTest::newRow("pairing key without code")
            << QStringList{u"pairing-key"_s} << QByteArray() << 2 << QByteArray("");
    }

    void reencodes()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        const Result r = run(args, input);
        QCOMPARE(r.exitCode, exitCode);
        // For exit 2, only an empty standard output is required. An empty expected output accepts
        // any error line; otherwise the output must match byte for byte.
        if (exitCode == 2)
            QVERIFY(r.out.isEmpty());
        else if (output.isEmpty())
            QVERIFY(r.out.startsWith("error: "));
        else
            QCOMPARE(r.out, output);
    }

    // Each row gives the export file, the exit code, a fragment that standard output must contain
    // (or, on failure, the whole of standard output) and the exact standard error.
    void importPrintsTheLibrary_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("errors");
        // Already in the tool's output form, with sorted keys and upper-case UUIDs, so it can be
        // searched for verbatim in standard output.
        const QByteArray appProfile =
            "{\"appBundleID\":\"org.example.App\",\"columns\":2,\"id\":"
            "\"6BA7B810-9DAD-11D1-80B4-00C04FD430C9\",\"name\":\"App\",\"pages\":[{"
            "\"buttons\":[],\"id\":\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\",\"isFolder\":"
            "false,\"name\":\"M\"}],\"rows\":1}";
        // Nine columns is outside the accepted 2 to 8, so this profile is always left out.
        const QByteArray wideProfile =
            "{\"appBundleID\":\"org.example.Wide\",\"columns\":9,\"id\":"
            "\"6BA7B810-9DAD-11D1-80B4-00C04FD430CA\",\"name\":\"Wide\",\"pages\":[{"
            "\"buttons\":[],\"id\":\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\",\"isFolder\":"
            "false,\"name\":\"M\"}],\"rows\":1}";
        QTest::newRow("one app profile")
            << "{\"format\":\"Vostrel Profiles\",\"version\":1,\"profiles\":[" + appProfile + "]}"
            << 0 << QByteArray("\"appProfiles\":[" + appProfile + "]") << QByteArray();
        // Rejected parts do not fail the import. Each one gets a 'left out' line on standard
        // error, and the valid profile still lands in appProfiles.
        QTest::newRow("what was left out goes to standard error")
            << "{\"format\":\"Vostrel Profiles\",\"version\":1,\"images\":{\"image:"
               "ffffffffffffffffffffffffffffffff\":\"iVBORw0KGgo=\"},\"profiles\":[" +
                   wideProfile + "," + appProfile + "]}"
            << 0 << QByteArray("\"appProfiles\":[" + appProfile + "]")
            << QByteArray("left out profile Wide: Its grid of 9 × 1 keys is outside the limits "
                          "of 2 to 8 columns and 1 to 6 rows.\nleft out picture "
                          "image:ffffffffffffffffffffffffffffffff: The picture does not match its "
                          "identifier.\n");
        // A wrong format string fails with the message on standard output and nothing on standard
        // error.
        QTest::newRow("not an export")
            << QByteArray("{\"format\":\"Other\",\"version\":1,\"profiles\":[]}") << 1
            << QByteArray("error: The file is not a Vostrel profile export.\n") << QByteArray();
        // When every profile is left out, the 'left out' line still goes to standard error, but
        // the import then fails with exit 1.
        QTest::newRow("nothing valid")
            << "{\"format\":\"Vostrel Profiles\",\"version\":1,\"profiles\":[" + wideProfile + "]}"
            << 1 << QByteArray("error: The file contains no profiles.\n")
            << QByteArray("left out profile Wide: Its grid of 9 × 1 keys is outside the limits "
                          "of 2 to 8 columns and 1 to 6 rows.\n");
    }

    void importPrintsTheLibrary()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, errors);
        // Each row gets a fresh home, so files saved by one row never affect another.
        QTemporaryDir home;
        QFile f(home.filePath(u"export.json"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        // Standard input stays empty; the file is passed by its path.
        const Result r = run({u"import"_s, f.fileName()}, {}, homeEnvironment(home.path()));
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.err, errors);
        // On success, only the prefix and some fragments are checked, because the printed library
        // also holds a default profile whose content is not fixed here.
        if (exitCode == 0) {
            QVERIFY2(r.out.startsWith("{\"appProfiles\":"), r.out.constData());
            QVERIFY2(r.out.contains(output), r.out.constData());
            QVERIFY(r.out.contains("\"defaultProfile\":{"));
            // The store saved what it imported.
            QVERIFY(QFile::exists(home.filePath(u"data/Vostrel/profiles.json"_s)));
        } else {
            QCOMPARE(r.out, output);
        }
    }

    // An import that does not reach the disk is a failure, and says why.
    void importThatCannotBeSavedFails()
    {
        QTemporaryDir home;
        QFile f(home.filePath(u"export.json"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"format\":\"Vostrel Profiles\",\"version\":1,\"profiles\":[{\"columns\":2,"
                "\"id\":\"6BA7B810-9DAD-11D1-80B4-00C04FD430C9\",\"name\":\"D\",\"pages\":[{"
                "\"buttons\":[],\"id\":\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\",\"name\":"
                "\"M\"}],\"rows\":1}]}");
        f.close();
        // The data folder would have to be made inside a file.
        QProcessEnvironment env = homeEnvironment(home.path());
        env.insert(u"XDG_DATA_HOME"_s, f.fileName() + u"/data"_s);
        const Result r = run({u"import"_s, f.fileName()}, {}, env);
        // Only the message prefix is checked, because the reason after the colon comes from the
        // system.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.startsWith("error: The profiles could not be saved: "), r.out.constData());
    }

    // Files above 256 MiB are refused before they are read: by their size when
    // they have one, else once that much has arrived.
    void importRefusesHugeFiles_data()
    {
        QTest::addColumn<QString>("path"); // empty: a sparse file of 256 MiB and one byte
        // resize extends the file without writing data, so the row costs almost no disk space.
        QTest::newRow("sparse file") << QString();
        QTest::newRow("endless device") << u"/dev/zero"_s;
    }

    void importRefusesHugeFiles()
    {
        QFETCH(QString, path);
        QTemporaryDir home;
        if (path.isEmpty()) {
            path = home.filePath(u"huge.json"_s);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One byte over the limit: 256 × 1024 × 1024 + 1 = 268435457 bytes.
            QVERIFY(f.resize(256 * 1024 * 1024 + 1));
        }
        const Result r = run({u"import"_s, path}, {}, homeEnvironment(home.path()));
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out,
                 QByteArray("error: The file is too large to be a Vostrel profile export.\n"));
        // No profiles.json appears, because the refusal comes before the store saves anything.
        QVERIFY(!QFile::exists(home.filePath(u"data/Vostrel/profiles.json"_s)));
    }

    // An unknown command exits with 2, like the other usage errors.
    void unknownCommandIsAUsageError() { QCOMPARE(run({u"nonsense"_s}, {}).exitCode, 2); }

    void buildsPresetProfiles()
    {
        // The arguments are the bundle ID, the number of columns and the number of rows.
        const Result r = run({u"preset"_s, u"com.microsoft.teams"_s, u"3"_s, u"2"_s}, {});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.endsWith('\n'));
        const QJsonObject profile = QJsonDocument::fromJson(r.out).object();
        // Compact with sorted keys: exactly what Qt writes for the same object.
        QCOMPARE(r.out.chopped(1), QJsonDocument(profile).toJson(QJsonDocument::Compact));

        QCOMPARE(profile.value(u"name"_s), u"Microsoft Teams"_s);
        QCOMPARE(profile.value(u"appBundleID"_s), u"com.microsoft.teams"_s);
        QCOMPARE(profile.value(u"columns"_s), 3);
        QCOMPARE(profile.value(u"rows"_s), 2);
        const QJsonArray pages = profile.value(u"pages"_s).toArray();
        // A 3 × 2 grid holds 6 keys per page. The 6 + 3 keys here fill page Main and spill the
        // rest onto Main 2.
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages.at(0)[u"name"_s], u"Main"_s);
        QCOMPARE(pages.at(1)[u"name"_s], u"Main 2"_s);
        QCOMPARE(pages.at(0)[u"buttons"_s].toArray().size(), 6);
        QCOMPARE(pages.at(1)[u"buttons"_s].toArray().size(), 3);

        // The first key opens the app itself, with an icon ID built from 'app:' and the bundle ID.
        const QJsonObject appKey = pages.at(0)[u"buttons"_s][0].toObject();
        QCOMPARE(appKey.value(u"iconID"_s), u"app:com.microsoft.teams"_s);
        QCOMPARE(appKey.value(u"action"_s)[u"openApp"_s][u"bundleID"_s], u"com.microsoft.teams"_s);
        // Positions restart on each page: the third key of page two has position 2.
        const QJsonObject leave = pages.at(1)[u"buttons"_s][2].toObject();
        QCOMPARE(leave.value(u"title"_s), u"Leave"_s);
        QCOMPARE(leave.value(u"position"_s), 2);
        const QJsonObject hotkey = leave.value(u"action"_s)[u"hotkey"_s][u"_0"_s].toObject();
        // Compared as a whole object, so any extra or missing member fails the test.
        QCOMPARE(hotkey,
                 QJsonObject({{u"display"_s, u"⇧⌘H"_s}, {u"keyCode"_s, 4}, {u"modifiers"_s, 3}}));
    }

    // An unknown bundle ID prints 'none' with exit 1. A missing or non-numeric size is a usage
    // error, exit 2, with nothing on standard output.
    void presetArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");

        QTest::newRow("no preset")
            << QStringList{u"preset"_s, u"org.example.Editor"_s, u"4"_s, u"3"_s} << 1
            << QByteArray("none\n");
        // Bundle IDs match case-sensitively, so the lower-cased form of a known one finds nothing.
        QTest::newRow("letter case counts")
            << QStringList{u"preset"_s, u"com.apple.safari"_s, u"4"_s, u"3"_s} << 1
            << QByteArray("none\n");
        QTest::newRow("missing rows")
            << QStringList{u"preset"_s, u"com.apple.Safari"_s, u"4"_s} << 2 << QByteArray();
        QTest::newRow("not a number")
            << QStringList{u"preset"_s, u"com.apple.Safari"_s, u"four"_s, u"3"_s} << 2
            << QByteArray();
    }

    void presetArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        const Result r = run(args, {});
        QCOMPARE(r.exitCode, exitCode);
        // Standard output is compared exactly, so usage errors must print nothing there.
        QCOMPARE(r.out, output);
    }
};

// A main without a GUI: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(TestVostrelJson)
#include "TestVostrelJson.moc"
