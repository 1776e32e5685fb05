// Volume and mute rules on a recorded sound system, then on a real PulseAudio
// server started for the test.

#include "platform/linux/PulseAudioBackend.h"
#include "services/AudioControl.h"
#include "support/FakeAudioBackend.h"
#include "support/FakePreferences.h"
#include "support/PulseServer.h"

#include <QLocalServer>
#include <QTest>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

// Pulse keeps levels in steps of 1/65536.
bool near(std::optional<float> level, double expected)
{
    // The tolerance is larger than one Pulse step (about 0.0000153), so a level rounded by the
    // server still matches; an empty level never matches.
    return level && std::abs(double(*level) - expected) < 0.0001;
}

} // namespace

class TestAudioControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row starts the output at a level, with or without a mute switch, possibly with a saved
    // level, applies one change and gives the expected level and mute state.
    void changeVolume_data()
    {
        QTest::addColumn<float>("volume");
        QTest::addColumn<bool>("hasMute");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QVariant>("saved");
        QTest::addColumn<float>("delta");
        QTest::addColumn<double>("expectedVolume");
        QTest::addColumn<bool>("expectedMuted");

        const QVariant none;
        // 0.97 + 0.0625 would exceed 1, so the level is clamped to 1.
        QTest::newRow("up to the top") << 0.97f << true << false << none << 0.0625f << 1.0 << false;
        QTest::newRow("down to the bottom")
            << 0.03f << true << false << none << -0.0625f << 0.0 << false;
        // Raising turns the switch off and adds to the kept level: 0.4 + 0.0625 = 0.4625.
        QTest::newRow("up un-mutes the switch and adds to the level")
            << 0.4f << true << true << none << 0.0625f << 0.4625 << false;
        // Lowering changes the level, 0.4 − 0.0625 = 0.3375, but leaves the switch on.
        QTest::newRow("down keeps the switch muted")
            << 0.4f << true << true << none << -0.0625f << 0.3375 << true;
        // With no switch, a level of 0 is a mute. Raising starts from 0, not from the saved 0.5,
        // and ends at 0.0625.
        QTest::newRow("up from a volume mute ends at the delta")
            << 0.0f << false << false << QVariant(0.5) << 0.0625f << 0.0625 << false;
        QTest::newRow("down on a volume mute stays at the bottom")
            << 0.0f << false << false << QVariant(0.5) << -0.0625f << 0.0 << true;
    }

    void changeVolume()
    {
        QFETCH(float, volume);
        QFETCH(bool, hasMute);
        QFETCH(bool, muted);
        QFETCH(QVariant, saved);
        QFETCH(float, delta);
        QFETCH(double, expectedVolume);
        QFETCH(bool, expectedMuted);

        test::FakeAudioBackend backend;
        backend.output.volume = volume;
        backend.output.hasMute = hasMute;
        backend.output.muted = muted;
        test::FakePreferences preferences;
        if (saved.isValid())
            preferences.values.insert(u"savedOutputVolume"_s, saved);
        AudioControl audio(backend, preferences);

        // changeVolume always acts on the output; nullopt means success.
        QCOMPARE(audio.changeVolume(delta), std::nullopt);
        QVERIFY(near(audio.volume(false), expectedVolume));
        QCOMPARE(audio.isMuted(false), std::optional<bool>(expectedMuted));
    }

    void muteSwitchLeavesVolumeAndPreferencesAlone_data()
    {
        QTest::addColumn<bool>("input");
        QTest::newRow("output") << false;
        QTest::newRow("input") << true;
    }

    // With a mute switch, toggling flips only that device's switch, exactly once each way, and
    // writes no preferences.
    void muteSwitchLeavesVolumeAndPreferencesAlone()
    {
        QFETCH(bool, input);
        test::FakeAudioBackend backend;
        test::FakePreferences preferences;
        AudioControl audio(backend, preferences);

        QCOMPARE(audio.toggleMute(input), std::nullopt);
        QCOMPARE(audio.isMuted(input), std::optional<bool>(true));
        QCOMPARE(audio.isMuted(!input), std::optional<bool>(false));
        QCOMPARE(audio.toggleMute(input), std::nullopt);
        QCOMPARE(audio.isMuted(input), std::optional<bool>(false));
        const QString side = input ? u"input"_s : u"output"_s;
        QCOMPARE(backend.changes,
                 QStringList({u"mute "_s + side + u" on"_s, u"mute "_s + side + u" off"_s}));
        QVERIFY(preferences.writes.isEmpty());
    }

    void muteThroughVolume_data()
    {
        QTest::addColumn<bool>("input");
        QTest::newRow("output without a switch") << false;
        QTest::newRow("input without a switch") << true;
    }

    // Without a switch, muting sets the level to 0 and saves the old level under a key for that
    // side; un-muting restores it.
    void muteThroughVolume()
    {
        QFETCH(bool, input);
        test::FakeAudioBackend backend;
        test::FakeAudioBackend::Device& device = input ? backend.input : backend.output;
        device.hasMute = false;
        device.volume = 0.5f;
        test::FakePreferences preferences;
        AudioControl audio(backend, preferences);
        const QString key = input ? u"savedInputVolume"_s : u"savedOutputVolume"_s;

        QCOMPARE(audio.toggleMute(input), std::nullopt);
        QCOMPARE(device.volume, 0.0f);
        QCOMPARE(preferences.values.value(key).toDouble(), 0.5);
        QCOMPARE(audio.isMuted(input), std::optional<bool>(true));

        QCOMPARE(audio.toggleMute(input), std::nullopt);
        QCOMPARE(device.volume, 0.5f);
        // The saved level is kept after restoring it.
        QCOMPARE(preferences.values.value(key).toDouble(), 0.5);
        // Exactly one write: the saved level is left in place on restore, not removed.
        QCOMPARE(preferences.writes, QStringList{key});
    }

    // A saved level is read leniently: numbers and numeric text are used, levels above 1 are
    // clamped, and missing, non-numeric, NaN or Boolean values fall back to 0.75.
    void restoredLevel_data()
    {
        QTest::addColumn<QVariant>("saved");
        QTest::addColumn<float>("restored");
        QTest::newRow("nothing saved") << QVariant() << 0.75f;
        QTest::newRow("a number") << QVariant(0.3) << 0.3f;
        QTest::newRow("a number as settings text") << QVariant(u"0.25"_s) << 0.25f;
        QTest::newRow("text that is no number") << QVariant(u"loud"_s) << 0.75f;
        QTest::newRow("not a number") << QVariant(u"nan"_s) << 0.75f;
        QTest::newRow("above the top is clamped") << QVariant(3.0) << 1.0f;
        QTest::newRow("a Boolean") << QVariant(true) << 0.75f;
    }

    void restoredLevel()
    {
        QFETCH(QVariant, saved);
        QFETCH(float, restored);
        test::FakeAudioBackend backend;
        backend.output.hasMute = false;
        backend.output.volume = 0.001f; // at the threshold: counts as muted
        test::FakePreferences preferences;
        if (saved.isValid())
            preferences.values.insert(u"savedOutputVolume"_s, saved);
        AudioControl audio(backend, preferences);

        QCOMPARE(audio.isMuted(false), std::optional<bool>(true));
        QCOMPARE(audio.toggleMute(false), std::nullopt);
        QCOMPARE(backend.output.volume, restored);
        // Restoring reads the preference but never writes it.
        QVERIFY(preferences.writes.isEmpty());
    }

    void failures_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("no input device") << 0;
        QTest::newRow("no volume and no mute") << 1;
        QTest::newRow("volume refused") << 2;
    }

    void failures()
    {
        QFETCH(int, failure);
        test::FakeAudioBackend backend;
        test::FakePreferences preferences;
        AudioControl audio(backend, preferences);
        bool input = true;
        // Each case sets up a device that toggleMute cannot use, then checks what the getters and
        // setters report.
        switch (failure) {
        case 0:
            backend.input.present = false;
            QCOMPARE(audio.isMuted(true), std::nullopt);
            QCOMPARE(audio.volume(true), std::nullopt);
            break;
        case 1:
            backend.input.hasMute = false;
            backend.input.hasVolume = false;
            QCOMPARE(audio.isMuted(true), std::nullopt);
            break;
        case 2:
            input = false;
            backend.output.hasMute = false;
            // With no switch and a read-only level, muting the output would need a volume write,
            // so it fails like setVolume and changeVolume.
            backend.output.volumeWritable = false;
            QCOMPARE(audio.setVolume(false, 0.2f), AudioControl::AudioError{});
            QCOMPARE(audio.changeVolume(0.1f), AudioControl::AudioError{});
            break;
        }
        // All three cases fail with the same sentence and change nothing on the device.
        const std::optional<AudioControl::AudioError> error = audio.toggleMute(input);
        QVERIFY(error);
        QCOMPARE(error->userText(), u"The audio device does not support this action."_s);
        QVERIFY(backend.changes.isEmpty());
        // Only the input is missing in case 0, so output volume still works.
        if (failure == 0)
            QCOMPARE(audio.changeVolume(0.1f), std::nullopt); // the output is there
    }

    void noDeviceWithoutOutput()
    {
        test::FakeAudioBackend backend;
        backend.output.present = false;
        test::FakePreferences preferences;
        AudioControl audio(backend, preferences);
        // With no output device, changeVolume fails rather than doing nothing.
        QCOMPARE(audio.changeVolume(0.0625f), AudioControl::AudioError{});
        QCOMPARE(audio.volume(false), std::nullopt);
    }

    // A real PulseAudio server is started for the test. These are the default device names it
    // reports for output and input.
    void realSoundServer()
    {
        test::PulseServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        PulseAudioBackend backend;
        test::FakePreferences preferences;
        AudioControl audio(backend, preferences);

        QCOMPARE(audio.defaultDevice(false), std::optional<QString>(u"null"_s));
        QCOMPARE(audio.defaultDevice(true), std::optional<QString>(u"null.monitor"_s));

        // Volume up and down, clamped at the ends.
        QCOMPARE(audio.setVolume(false, 0.5f), std::nullopt);
        QVERIFY(near(audio.volume(false), 0.5));
        QCOMPARE(audio.changeVolume(0.0625f), std::nullopt);
        QVERIFY(near(audio.volume(false), 0.5625));
        QCOMPARE(audio.changeVolume(-0.0625f), std::nullopt);
        // Two steps down from 0.5625: 0.5, then 0.4375.
        QCOMPARE(audio.changeVolume(-0.0625f), std::nullopt);
        QVERIFY(near(audio.volume(false), 0.4375));
        QCOMPARE(audio.setVolume(false, 0.97f), std::nullopt);
        QCOMPARE(audio.changeVolume(0.0625f), std::nullopt);
        QVERIFY(near(audio.volume(false), 1.0));
        // −2 is clamped to 0.
        QCOMPARE(audio.setVolume(false, -2), std::nullopt);
        QVERIFY(near(audio.volume(false), 0.0));
        QCOMPARE(audio.setVolume(false, 0.5f), std::nullopt);

        // Both devices have a mute switch: toggling keeps the level and the preferences.
        QCOMPARE(audio.isMuted(true), std::optional<bool>(false));
        // Output first, then input; both stay muted after the loop for the checks below.
        for (const bool input : {false, true}) {
            const std::optional<float> level = audio.volume(input);
            QVERIFY(level);
            QCOMPARE(audio.isMuted(input), std::optional<bool>(false));
            QCOMPARE(audio.toggleMute(input), std::nullopt);
            QCOMPARE(audio.isMuted(input), std::optional<bool>(true));
            QCOMPARE(audio.volume(input), level);
            if (!input) // the microphone is its own device
                QCOMPARE(audio.isMuted(true), std::optional<bool>(false));
        }
        // Raising a muted output un-mutes it and adds to its level.
        QCOMPARE(audio.changeVolume(0.0625f), std::nullopt);
        QCOMPARE(audio.isMuted(false), std::optional<bool>(false));
        QVERIFY(near(audio.volume(false), 0.5625));
        // The input was left muted by the loop, so this toggle turns it back on.
        QCOMPARE(audio.toggleMute(true), std::nullopt);
        QCOMPARE(audio.isMuted(true), std::optional<bool>(false));
        QVERIFY(preferences.writes.isEmpty());

        // Once the server is gone there is no device, and no call waits long.
        server.stop();
        // Getters report nothing and toggling fails once the server has stopped.
        QCOMPARE(audio.volume(false), std::nullopt);
        QCOMPARE(audio.isMuted(true), std::nullopt);
        QCOMPARE(audio.toggleMute(false), AudioControl::AudioError{});
    }

    void silentSoundServer()
    {
        // A socket that takes the connection and never answers.
        QTemporaryDir dir;
        // A local socket that accepts connections but never speaks, so the client must give up by
        // itself.
        QLocalServer silent;
        QVERIFY(silent.listen(dir.filePath(u"native"_s)));
        const QByteArray saved = qgetenv("PULSE_SERVER");
        // The PULSE_SERVER variable points the PulseAudio client at the silent socket instead of
        // the user's server.
        qputenv("PULSE_SERVER", QFile::encodeName(u"unix:"_s + silent.fullServerName()));
        // The 200 ms timeout bounds each call, so the silent server makes the calls fail instead
        // of hanging.
        PulseAudioBackend backend(std::chrono::milliseconds(200));
        test::FakePreferences preferences;
        AudioControl audio(backend, preferences);
        QCOMPARE(audio.volume(false), std::nullopt);
        QCOMPARE(audio.isMuted(true), std::nullopt);
        QCOMPARE(audio.toggleMute(false), AudioControl::AudioError{});
        // Puts the variable back so later tests reach the usual server.
        qputenv("PULSE_SERVER", saved);
    }

    void noSoundServer()
    {
        QTemporaryDir dir;
        const QByteArray saved = qgetenv("PULSE_SERVER");
        // A path in the temporary folder where no socket exists, so every connection attempt
        // fails.
        qputenv("PULSE_SERVER", QFile::encodeName(u"unix:"_s + dir.filePath(u"none"_s)));
        PulseAudioBackend backend;
        // The backend is queried directly: lookups give nullopt and setMuted reports false.
        QCOMPARE(backend.defaultDevice(false), std::nullopt);
        QCOMPARE(backend.isMuted(u"null"_s, true), std::nullopt);
        QVERIFY(!backend.setMuted(u"null"_s, false, true));
        qputenv("PULSE_SERVER", saved);
    }
};

QTEST_GUILESS_MAIN(TestAudioControl)
#include "TestAudioControl.moc"
