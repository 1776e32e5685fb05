// The data folder, atomic private writes and the settings file, on real files.

#include "platform/DataLocation.h"
#include "platform/linux/SettingsPreferences.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

class TestDataLocation : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> home;

private Q_SLOTS:
    void init() { home = std::make_unique<TemporaryHome>(); }
    void cleanup() { home.reset(); }

    void dataFolderIsPrivate()
    {
        const QString folder = DataLocation::directory();
        QCOMPARE(folder, home->vostrelData());
        QCOMPARE(int(QFileInfo(folder).permissions() & 0x0077), 0);
        QCOMPARE(int(QFileInfo(DataLocation::subdirectory(u"Images"_s)).permissions() & 0x0077), 0);
    }

    void writesReplaceAtomically()
    {
        const QString file = DataLocation::directory() + u"/f.json"_s;
        QVERIFY(DataLocation::writeFileAtomically(file, "one"));
        QVERIFY(DataLocation::writeFileAtomically(file, "two"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("two"));
        QCOMPARE(int(QFile::permissions(file) & 0x0077), 0);
        // A write that cannot happen leaves nothing behind.
        QVERIFY(
            !DataLocation::writeFileAtomically(DataLocation::directory() + u"/no/f.json"_s, "x"));
        QCOMPARE(QDir(DataLocation::directory()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"f.json"_s});
    }

    void settingsKeepBooleans()
    {
        {
            SettingsPreferences preferences;
            preferences.setValue(u"flag"_s, false);
            preferences.setValue(u"text"_s, u"yes"_s);
        }
        SettingsPreferences preferences;
        QCOMPARE(preferences.boolValue(u"flag"_s), false);
        QCOMPARE(preferences.boolValue(u"text"_s), std::nullopt);
        QCOMPARE(preferences.boolValue(u"absent"_s), std::nullopt);
        preferences.remove(u"flag"_s);
        QCOMPARE(preferences.value(u"flag"_s), std::nullopt);
        QVERIFY(QFile::exists(home->path() + u"/config/Vostrel/Vostrel.conf"_s));
    }
};

QTEST_GUILESS_MAIN(TestDataLocation)
#include "TestDataLocation.moc"
