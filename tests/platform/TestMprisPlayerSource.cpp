/*
 * Drives MprisPlayerSource through fake MPRIS players registered on a private session bus. Each
 * listener gives a source its own bus connection and collects every Report it sends, and the tests
 * change the players and wait for the report count or last report to match. Expected reports are
 * built with report(), and a QTest::toString specialization prints any mismatch on one line.
 * Beyond the reports, the tests ask the source which track plays and have it export a player's
 * cover art. They also call readArtwork directly to check which files it opens and how large a
 * cover it accepts.
 */
#include "platform/linux/MprisPlayerSource.h"
#include "support/FakeMprisPlayer.h"
#include "support/PrivateBus.h"

#include <QDBusMetaType>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

using Report = PlayerSource::Report;
using Kind = PlayerSource::Kind;

// Lets std::optional<QString> be a data column and a QFETCH type.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// artworkChanged defaults to false, the value most expected reports carry.
Report report(const QString& player, Kind kind, std::optional<QString> title,
              std::optional<QString> artist, std::optional<QString> state,
              bool artworkChanged = false)
{
    return Report{player,           kind,          std::move(title), std::move(artist),
                  std::move(state), artworkChanged};
}

// One line per report, with "-" for absent values and " art" when the artwork flag is set. E.g.
// player ":1.5", music, title Song, no artist, state Stopped gives `:1.5 music "Song" -
// "Stopped"`.
QString describe(const Report& r)
{
    const auto text = [](const std::optional<QString>& t) { return t ? u'"' + *t + u'"' : u"-"_s; };
    return u"%1 %2 %3 %4 %5%6"_s.arg(r.player, r.kind == Kind::spotify ? u"spotify"_s : u"music"_s,
                                     text(r.title), text(r.artist), text(r.state),
                                     r.artworkChanged ? u" art"_s : QString());
}

} // namespace

namespace QTest {
// Used by QCOMPARE on two Reports to print both sides on failure. QTest frees the string with
// delete[], hence qstrdup.
template <>
char* toString(const Report& r)
{
    return qstrdup(describe(r).toUtf8().constData());
}
} // namespace QTest

// The MPRIS players of a private session bus, played by fake players that the
// test registers on it.
class TestMprisPlayerSource : public QObject
{
    Q_OBJECT

    PrivateBus m_bus{QStringLiteral("session")};
    // Holds the cover files, pipes and export targets of all tests, so each test uses names of its
    // own; WriteOnly truncates a file written again.
    QTemporaryDir m_files;
    // Numbers the listeners' connections source-1, source-2 and so on.
    int m_connections = 0;

    // Kept on the heap, so the address captured by the report callback stays the same when the
    // unique_ptr is moved out of listen.
    struct Listener
    {
        std::unique_ptr<MprisPlayerSource> source;
        QList<Report> reports;
    };

    std::unique_ptr<Listener> listen()
    {
        auto listener = std::make_unique<Listener>();
        const QString name = u"source-%1"_s.arg(++m_connections);
        listener->source = std::make_unique<MprisPlayerSource>(m_bus.connect(name));
        listener->source->start([l = listener.get()](const Report& r) { l->reports.append(r); });
        return listener;
    }

    // Returns the absolute path, or an empty string if the file cannot be opened or fully written;
    // callers pass it on unchecked, so a failure shows as a later mismatch.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return file.fileName();
    }

    // Turns the callback of queryMusicTrack into a return value. An answer given inside the call,
    // or none within qWaitFor's default timeout, aborts the whole run. An empty result is what the
    // source gives when it has no music player, as with no players or only Spotify.
    static std::optional<PlayerSource::TrackAnswer> ask(PlayerSource& source)
    {
        bool answered = false;
        std::optional<PlayerSource::TrackAnswer> answer;
        source.queryMusicTrack([&](std::optional<PlayerSource::TrackAnswer> a) {
            answered = true;
            answer = std::move(a);
        });
        // The answer never comes from inside the call.
        if (answered)
            qFatal("answered inside the call");
        if (!QTest::qWaitFor([&] { return answered; }))
            qFatal("no answer");
        return answer;
    }

    // Like ask, but an answer given inside the call is accepted.
    static std::optional<QString> exportTo(PlayerSource& source, const QString& player,
                                           const QString& path)
    {
        bool answered = false;
        std::optional<QString> answer;
        source.exportArtwork(player, path, [&](std::optional<QString> a) {
            answered = true;
            answer = std::move(a);
        });
        if (!QTest::qWaitFor([&] { return answered; }))
            qFatal("no answer");
        return answer;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The two types are sent with the wrong shapes in ignoresValuesOfOtherTypes and must be
        // known to D-Bus before any message carries them.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        qDBusRegisterMetaType<QList<int>>();
        QVERIFY2(m_bus.start(), qPrintable(m_bus.error()));
        QVERIFY(m_files.isValid());
    }

    // Players announce their properties one part at a time; each report holds
    // the whole merged state of its player.
    void mergesPartialChangesPerPlayer()
    {
        FakeMprisPlayer player(m_bus, u"merging"_s);
        QVERIFY(player.isConnected());
        auto l = listen();
        const QString id = player.uniqueName();

        // No status has been set yet, and the first report shows such a player as Stopped.
        player.setTrack(u"Song"_s, {u"Band"_s});
        QTRY_COMPARE(l->reports.size(), 1);
        QCOMPARE(l->reports.last(), report(id, Kind::music, u"Song"_s, u"Band"_s, u"Stopped"_s));

        player.setStatus(u"Playing"_s);
        QTRY_COMPARE(l->reports.size(), 2);
        QCOMPARE(l->reports.last(), report(id, Kind::music, u"Song"_s, u"Band"_s, u"Playing"_s));

        // A change that changes nothing is no report; the next real one is.
        player.setStatus(u"Playing"_s);
        // The repeated Playing makes no report, so the count reaches 3 only through Paused.
        player.setStatus(u"Paused"_s);
        QTRY_COMPARE(l->reports.size(), 3);
        QCOMPARE(l->reports.last(), report(id, Kind::music, u"Song"_s, u"Band"_s, u"Paused"_s));

        // New metadata replaces the whole track, the state stays.
        player.setMetadata({{u"xesam:title"_s, u"Other"_s}});
        QTRY_COMPARE(l->reports.size(), 4);
        // The new metadata has no xesam:artist, so the artist becomes absent instead of keeping
        // Band.
        QCOMPARE(l->reports.last(), report(id, Kind::music, u"Other"_s, std::nullopt, u"Paused"_s));

        // Properties named as invalidated are asked for.
        player.invalidate(u"Playing"_s, FakeMprisPlayer::track(u"Third"_s, {u"X"_s}));
        // The last report is checked, not the count, since how many reports the fetch produces is
        // left open.
        QTRY_COMPARE(l->reports.last(), report(id, Kind::music, u"Third"_s, u"X"_s, u"Playing"_s));
    }

    // Several artists are joined with ", ". Each line-break character becomes one space, so
    // "A\r\nB" gives two spaces. Values that are not text, and an empty artist list, read as
    // absent.
    void readsTrackValues_data()
    {
        QTest::addColumn<QVariantMap>("metadata");
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<std::optional<QString>>("artist");

        using T = std::optional<QString>;
        QTest::newRow("artists joined")
            << QVariantMap{{u"xesam:title"_s, u"T"_s},
                           {u"xesam:artist"_s, QStringList{u"A"_s, u"B"_s}}}
            << T(u"T"_s) << T(u"A, B"_s);
        QTest::newRow("artist as one string")
            << QVariantMap{{u"xesam:title"_s, u"T"_s}, {u"xesam:artist"_s, u"Solo"_s}} << T(u"T"_s)
            << T(u"Solo"_s);
        QTest::newRow("no artists")
            << QVariantMap{{u"xesam:title"_s, u"T"_s}, {u"xesam:artist"_s, QStringList{}}}
            << T(u"T"_s) << T();
        QTest::newRow("title not text")
            << QVariantMap{{u"xesam:title"_s, 42}, {u"xesam:artist"_s, QStringList{u"A"_s}}} << T()
            << T(u"A"_s);
        QTest::newRow("artist not text")
            << QVariantMap{{u"xesam:title"_s, u"T"_s}, {u"xesam:artist"_s, 7}} << T(u"T"_s) << T();
        QTest::newRow("line breaks become spaces")
            << QVariantMap{{u"xesam:title"_s, u"Two\nlines"_s},
                           {u"xesam:artist"_s, QStringList{u"A\r\nB"_s}}}
            << T(u"Two lines"_s) << T(u"A  B"_s);
        QTest::newRow("empty metadata") << QVariantMap{} << T() << T();
    }

    void readsTrackValues()
    {
        QFETCH(QVariantMap, metadata);
        QFETCH(std::optional<QString>, title);
        QFETCH(std::optional<QString>, artist);

        FakeMprisPlayer player(m_bus, u"values"_s);
        auto l = listen();
        // Status and metadata arrive together, so exactly one report is expected.
        player.setAll(u"Playing"_s, metadata);
        QTRY_COMPARE(l->reports.size(), 1);
        QCOMPARE(l->reports.last().title, title);
        QCOMPARE(l->reports.last().artist, artist);
        QCOMPARE(l->reports.last().state, std::optional<QString>(u"Playing"_s));
    }

    // A player may send any types at all; values of other types than MPRIS
    // names read as absent, and the player is still heard afterwards.
    void ignoresValuesOfOtherTypes_data()
    {
        // Each row holds the three PropertiesChanged arguments (interface, changed properties,
        // invalidated names), one of them of the wrong type.
        QTest::addColumn<QVariantList>("arguments");
        using Strings = QMap<QString, QString>;
        const QString player = u"org.mpris.MediaPlayer2.Player"_s;
        // Found by fuzzing: reading these as the types MPRIS names crashed.
        QTest::newRow("changed properties of strings") << QVariantList{
            player, QVariant::fromValue(Strings{{u"Playbatus"_s, u"Metadata"_s}}), QStringList{}};
        QTest::newRow("metadata of strings") << QVariantList{
            player,
            QVariantMap{{u"Metadata"_s, QVariant::fromValue(Strings{{u"xesam:title"_s, u"x"_s}})}},
            QStringList{}};
        QTest::newRow("invalidated numbers")
            << QVariantList{player, QVariantMap{}, QVariant::fromValue(QList<int>{1, 2})};
    }

    void ignoresValuesOfOtherTypes()
    {
        QFETCH(QVariantList, arguments);
        FakeMprisPlayer player(m_bus, u"odd"_s);
        auto l = listen();
        // The first report comes from finding the player, so the source knows it before the odd
        // signal is sent.
        QTRY_COMPARE(l->reports.size(), 1);

        player.sendPropertiesChanged(arguments);
        player.setAll(u"Playing"_s, FakeMprisPlayer::track(u"Song"_s, {u"Band"_s}));
        // A later valid change must still be merged and reported, proving the player was not
        // dropped.
        QTRY_COMPARE(l->reports.last(),
                     report(player.uniqueName(), Kind::music, u"Song"_s, u"Band"_s, u"Playing"_s));
    }

    // Only "spotify" itself and names beginning "spotify." are Spotify; a longer name such as
    // spotifyd is not.
    void tellsSpotifyFromOtherPlayers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("spotify");
        QTest::newRow("spotify") << u"spotify"_s << true;
        QTest::newRow("spotify instance") << u"spotify.instance4321"_s << true;
        QTest::newRow("vlc") << u"vlc"_s << false;
        QTest::newRow("similar name") << u"spotifyd"_s << false;
    }

    void tellsSpotifyFromOtherPlayers()
    {
        QFETCH(QString, name);
        QFETCH(bool, spotify);
        // A player that runs before the source starts is found too.
        FakeMprisPlayer player(m_bus, name);
        // The player is set up before the source starts, so it is found by the start-up scan
        // rather than by a name appearing.
        player.setAll(u"Playing"_s, FakeMprisPlayer::track(u"T"_s, {u"A"_s}));
        auto l = listen();
        QTRY_COMPARE(l->reports.size(), 1);
        QCOMPARE(l->reports.last().kind, spotify ? Kind::spotify : Kind::music);
        // A Spotify player alone leaves the source without a music player.
        QCOMPARE(l->source->hasMusicPlayer(), !spotify);
    }

    // A player that quits stops what it showed; one that showed nothing
    // leaves without a report.
    void playersLeavingTheBusStop()
    {
        FakeMprisPlayer first(m_bus, u"first"_s);
        FakeMprisPlayer second(m_bus, u"second"_s);
        first.setAll(u"Playing"_s, FakeMprisPlayer::track(u"One"_s, {u"A"_s}));
        second.setAll(u"Paused"_s, FakeMprisPlayer::track(u"Two"_s, {u"B"_s}));
        auto l = listen();
        // Created after the source started, with nothing set; its discovery is the third report.
        FakeMprisPlayer silent(m_bus, u"silent"_s);
        // Each player is reported when it is found, the silent one as stopped.
        QTRY_COMPARE(l->reports.size(), 3);
        QVERIFY(l->source->hasMusicPlayer());
        const QString firstID = first.uniqueName();

        first.leave();
        QTRY_COMPARE(l->reports.size(), 4);
        QCOMPARE(l->reports.last(),
                 report(firstID, Kind::music, std::nullopt, std::nullopt, u"Stopped"_s));

        // Giving up its name ends a player just as leaving the bus does; the unique name still
        // identifies it.
        second.releaseName();
        QTRY_COMPARE(l->reports.size(), 5);
        QCOMPARE(l->reports.last(), report(second.uniqueName(), Kind::music, std::nullopt,
                                           std::nullopt, u"Stopped"_s));

        silent.leave();
        // Waiting for the player to be gone makes sure its departure was handled before checking
        // that it added no report.
        QTRY_VERIFY(!l->source->hasMusicPlayer());
        QCOMPARE(l->reports.size(), 5);
    }

    // The artwork flag is set only when the cover address changes while title and artist stay the
    // same.
    void flagsNewArtworkForTheSameTrack()
    {
        FakeMprisPlayer player(m_bus, u"art"_s);
        auto l = listen();
        const QString id = player.uniqueName();
        player.setAll(u"Playing"_s, FakeMprisPlayer::track(u"T"_s, {u"A"_s}));
        QTRY_COMPARE(l->reports.size(), 1);
        player.setTrack(u"T"_s, {u"A"_s}, u"file:///covers/t.png"_s);
        QTRY_COMPARE(l->reports.size(), 2);
        QCOMPARE(l->reports.last(), report(id, Kind::music, u"T"_s, u"A"_s, u"Playing"_s, true));
        // A new track with its cover is a new track, not new artwork.
        player.setTrack(u"U"_s, {u"A"_s}, u"file:///covers/u.png"_s);
        QTRY_COMPARE(l->reports.size(), 3);
        QCOMPARE(l->reports.last(), report(id, Kind::music, u"U"_s, u"A"_s, u"Playing"_s));
    }

    void answersTheTrackQuestion()
    {
        auto l = listen();
        QVERIFY(!ask(*l->source));

        FakeMprisPlayer spotify(m_bus, u"spotify"_s);
        spotify.setAll(u"Playing"_s, FakeMprisPlayer::track(u"S"_s, {u"Sx"_s}));
        QTRY_COMPARE(l->reports.size(), 1);
        QVERIFY2(!ask(*l->source), "Spotify is not the music player");

        FakeMprisPlayer paused(m_bus, u"paused"_s);
        paused.setAll(u"Paused"_s, FakeMprisPlayer::track(u"P"_s, {u"Px"_s, u"Py"_s}));
        QTRY_COMPARE(l->reports.size(), 2);
        auto answer = ask(*l->source);
        QVERIFY(answer);
        QCOMPARE(answer->player, paused.uniqueName());
        // The answer's text is title, joined artists and lower-case state, one per line.
        QCOMPARE(answer->text, u"P\nPx, Py\npaused"_s);

        // A playing player goes before a paused one that changed later.
        FakeMprisPlayer playing(m_bus, u"playing"_s);
        playing.setAll(u"Playing"_s, FakeMprisPlayer::track(u"Q"_s, {}));
        QTRY_COMPARE(l->reports.size(), 3);
        // Setting Paused again reports nothing; the new track is the fourth report, making paused
        // the player that changed last.
        paused.setStatus(u"Paused"_s);
        paused.setTrack(u"P2"_s, {u"Px"_s});
        QTRY_COMPARE(l->reports.size(), 4);
        answer = ask(*l->source);
        QVERIFY(answer);
        QCOMPARE(answer->player, playing.uniqueName());
        // Q has no artists, so the middle line is empty.
        QCOMPARE(answer->text, u"Q\n\nplaying"_s);

        playing.leave();
        paused.setStatus(u"Stopped"_s);
        // Report 5 is playing leaving as Stopped, report 6 paused stopping.
        QTRY_COMPARE(l->reports.size(), 6);
        answer = ask(*l->source);
        QVERIFY(answer);
        // A music player still exists, so there is an answer, but with nothing playing or paused
        // its text is empty.
        QCOMPARE(answer->text, QString());
    }

    void exportsLocalArtworkOnly_data()
    {
        QTest::addColumn<QString>("artUrl");
        QTest::addColumn<std::optional<QString>>("answer");
        // The cover and the pipe are made once in the data function and shared by all rows.
        const QString cover = writeFile(u"cover.jpg"_s, "cover bytes");
        const QString fifo = m_files.filePath(u"pipe"_s);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);

        using T = std::optional<QString>;
        QTest::newRow("local file") << QUrl::fromLocalFile(cover).toString() << T(u"ok"_s);
        QTest::newRow("remote address") << u"https://example.org/cover.jpg"_s << T(u"none"_s);
        QTest::newRow("no cover") << QString() << T(u"none"_s);
        QTest::newRow("missing file")
            << QUrl::fromLocalFile(m_files.filePath(u"gone.jpg"_s)).toString() << T(u"none"_s);
        QTest::newRow("folder") << QUrl::fromLocalFile(m_files.path()).toString() << T(u"none"_s);
        QTest::newRow("pipe") << QUrl::fromLocalFile(fifo).toString() << T(u"none"_s);
        // A bare path without the file: scheme is refused like any address that is not a local
        // file.
        QTest::newRow("plain path") << cover << T(u"none"_s);
        QTest::newRow("file on another host") << u"file://host/tmp/cover.jpg"_s << T(u"none"_s);
    }

    void exportsLocalArtworkOnly()
    {
        QFETCH(QString, artUrl);
        QFETCH(std::optional<QString>, answer);

        FakeMprisPlayer player(m_bus, u"export"_s);
        auto l = listen();
        player.setAll(u"Playing"_s, FakeMprisPlayer::track(u"T"_s, {u"A"_s}, artUrl));
        QTRY_COMPARE(l->reports.size(), 1);

        // Longer than the cover, so a successful export must leave exactly "cover bytes", showing
        // the old contents were cut off.
        const QString target = writeFile(u"target"_s, "old contents that are longer");
        QCOMPARE(exportTo(*l->source, player.uniqueName(), target), answer);
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), answer == u"ok"_s ? QByteArray("cover bytes")
                                                      : QByteArray("old contents that are longer"));
    }

    // The export writes only into the file it was given: it neither creates
    // one nor follows a link put in its place.
    void exportWritesOnlyTheGivenFile()
    {
        const QString cover = writeFile(u"own-cover.png"_s, "png");
        FakeMprisPlayer player(m_bus, u"target"_s);
        auto l = listen();
        player.setAll(u"Playing"_s,
                      FakeMprisPlayer::track(u"T"_s, {}, QUrl::fromLocalFile(cover).toString()));
        QTRY_COMPARE(l->reports.size(), 1);

        const QString missing = m_files.filePath(u"missing-target"_s);
        // A target that does not exist is refused and not created.
        QCOMPARE(exportTo(*l->source, player.uniqueName(), missing), std::nullopt);
        QVERIFY(!QFile::exists(missing));

        const QString victim = writeFile(u"victim"_s, "keep");
        const QString link = m_files.filePath(u"link-target"_s);
        QVERIFY(QFile::link(victim, link));
        // The link points at victim; the export refuses it and victim keeps its contents.
        QCOMPARE(exportTo(*l->source, player.uniqueName(), link), std::nullopt);
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep"));

        // A player the source does not know gets no export.
        QCOMPARE(exportTo(*l->source, u":1.9999"_s, writeFile(u"t2"_s, "")), std::nullopt);
    }

    // Cover art is read from a regular file only; anything else is not even
    // opened, since opening a device can have effects of its own.
    void opensOnlyRegularFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opened");
        const QString fifo = m_files.filePath(u"art-pipe"_s);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QTest::newRow("pipe") << fifo << false;
        QTest::newRow("regular file") << writeFile(u"art.png"_s, "png") << true;
    }

    void opensOnlyRegularFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, opened);
        // A non-blocking inotify watch for IN_OPEN on the path: after readArtwork, read returns
        // data only if the path was opened and fails at once otherwise. The scope guard closes it
        // even when a check returns early.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_OPEN) >= 0);

        const std::optional<QByteArray> bytes =
            MprisPlayerSource::readArtwork(QUrl::fromLocalFile(path).toString(), 1000);
        QCOMPARE(bytes.has_value(), opened);
        char events[4096];
        QCOMPARE(::read(watch, events, sizeof events) > 0, opened);
    }

    // The limit is inclusive: 1000 bytes pass a cap of 1000 but not one of 999. An empty file
    // gives no artwork either.
    void capsTheArtworkSize()
    {
        const QString cover = writeFile(u"big.jpg"_s, QByteArray(1000, 'x'));
        const QString url = QUrl::fromLocalFile(cover).toString();
        QCOMPARE(MprisPlayerSource::readArtwork(url, 1000), QByteArray(1000, 'x'));
        QCOMPARE(MprisPlayerSource::readArtwork(url, 999), std::nullopt);
        QCOMPARE(MprisPlayerSource::readArtwork(
                     QUrl::fromLocalFile(writeFile(u"empty"_s, {})).toString(), 1000),
                 std::nullopt);
    }
};

// No GUI is needed; the core event loop carries the D-Bus traffic the waits depend on.
QTEST_GUILESS_MAIN(TestMprisPlayerSource)
#include "TestMprisPlayerSource.moc"
