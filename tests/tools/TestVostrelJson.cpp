// Runs the vostrel-json tool as a child process, as scripts and other tools use it.

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

class TestVostrelJson : public QObject
{
    Q_OBJECT

    struct Result
    {
        int exitCode;
        QByteArray out;
    };

    static Result run(const QStringList& args, const QByteArray& input)
    {
        QProcess p;
        p.start(QStringLiteral(VOSTREL_JSON_PATH), args);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(30000))
            return {-1, {}};
        return {p.exitCode(), p.readAllStandardOutput()};
    }

private Q_SLOTS:
    void reencodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");

        QTest::newRow("action sorted and compact")
            << QStringList{u"action"_s}
            << QByteArray("{ \"recentFolder\": { \"revealFile\": true, \"index\": 2, \"x\": 0 } }")
            << 0 << QByteArray("{\"recentFolder\":{\"index\":2,\"revealFile\":true}}\n");
        QTest::newRow("action one-key rule")
            << QStringList{u"action"_s} << QByteArray("{}") << 1
            << QByteArray("error: Invalid number of keys found, expected one.\n");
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
        QTest::newRow("profile missing member")
            << QStringList{u"profile"_s}
            << QByteArray("{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\"}") << 1
            << QByteArray("error: name: required member is missing\n");
        QTest::newRow("not JSON") << QStringList{u"profile"_s} << QByteArray("{") << 1
                                  << QByteArray();
        QTest::newRow("message")
            << QStringList{u"message"_s}
            << QByteArray("{\"trigger\": {\"buttonID\": \"6b1e2c44-0a7d-4f3b-9c55-2d8e71a0b3f6\"}}")
            << 0
            << QByteArray(
                   "{\"trigger\":{\"buttonID\":\"6B1E2C44-0A7D-4F3B-9C55-2D8E71A0B3F6\"}}\n");
        QTest::newRow("message one-key rule")
            << QStringList{u"message"_s} << QByteArray("{\"ping\":{},\"pong\":{}}") << 1
            << QByteArray("error: Invalid number of keys found, expected one.\n");
        QTest::newRow("message wrong type")
            << QStringList{u"message"_s} << QByteArray("{\"setEditing\":{\"_0\":1}}") << 1
            << QByteArray("error: setEditing._0: expected true or false\n");
        QTest::newRow("pairing key")
            << QStringList{u"pairing-key"_s, u"000417"_s} << QByteArray() << 0
            << QByteArray("e12d67fece512052e5d526bb40b1e3aaad59db07873f620930f52e1c92e2e760\n");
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
        if (exitCode == 2)
            QVERIFY(r.out.isEmpty());
        else if (output.isEmpty())
            QVERIFY(r.out.startsWith("error: "));
        else
            QCOMPARE(r.out, output);
    }

    void unknownCommandIsAUsageError() { QCOMPARE(run({u"nonsense"_s}, {}).exitCode, 2); }
};

QTEST_GUILESS_MAIN(TestVostrelJson)
#include "TestVostrelJson.moc"
