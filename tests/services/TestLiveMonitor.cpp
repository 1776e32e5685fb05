/*
 * Tests LiveMonitor, which turns player reports and sound-system readings into a LiveState pushed
 * through onChange, and turns track artwork into PNGs pushed through onArtwork. Most cases build a
 * Fixture over fake players, audio backend and preferences. They feed Reports through
 * FakePlayerSource, then complete artwork exports and track queries with finishExport and
 * answerQuery. Each case then checks state, currentSource, the requested exports and the ordered
 * event log. Two cases use real infrastructure: a private sound server through PulseAudioBackend,
 * skipped when it cannot start, and a private session bus with fake MPRIS players. initTestCase
 * must run first so that exported files land in a folder whose leftovers can be counted.
 */
#include "services/LiveMonitor.h"

#include "platform/linux/MprisPlayerSource.h"
#include "platform/linux/PulseAudioBackend.h"
#include "services/AudioControl.h"
#include "support/FakeAudioBackend.h"
#include "support/FakeMprisPlayer.h"
#include "support/FakePlayerSource.h"
#include "support/FakePreferences.h"
#include "support/PrivateBus.h"
#include "support/PulseServer.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

using Report = PlayerSource::Report;
using Kind = PlayerSource::Kind;
using Text = std::optional<QString>;

// These declarations let the types serve as QTest data columns, read back with QFETCH.
Q_DECLARE_METATYPE(Text)
Q_DECLARE_METATYPE(std::optional<NowPlaying>)
Q_DECLARE_METATYPE(QList<Report>)

namespace {

// Player identities in bus unique-name form; reports that carry different identities count as
// different players, which the current-source rules rely on.
const QString musicPlayer = u":1.10"_s;
const QString otherMusicPlayer = u":1.11"_s;
const QString spotifyPlayer = u":1.20"_s;

// A nullopt title, artist or state stands for a field the player did not send; the player defaults
// to musicPlayer.
Report music(Text title, Text artist, Text state, const QString& player = musicPlayer)
{
    return Report{player, Kind::music, std::move(title), std::move(artist), std::move(state)};
}

Report spotify(Text title, Text artist, Text state)
{
    return Report{spotifyPlayer, Kind::spotify, std::move(title), std::move(artist),
                  std::move(state)};
}

// Expected track; with no artwork id it prints as "-" through describe.
NowPlaying track(const QString& title, const QString& artist, bool isPlaying,
                 Text artworkID = std::nullopt)
{
    return NowPlaying{title, artist, isPlaying, std::move(artworkID)};
}

// Expected id of a cached picture: "artwork:" plus artworkKeyHash of title, U+001F and artist;
// tests compare it with the ids the monitor pushes and looks up.
QString artworkID(const QString& title, const QString& artist)
{
    return u"artwork:"_s + artworkKeyHash(title + QChar(0x1F) + artist);
}

// Serialises the image into the given format in memory; these bytes are what a finished fake
// export supplies, and a failed save yields an empty array.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A 300 x 200 cover: red on the left half, blue on the right.
QImage cover()
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    // Column 150 is exactly half of the 300-pixel width, so each colour fills one half edge to
    // edge.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 150; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    }
    return image;
}

// Produces "title|artist|playing-or-paused|artwork id or -", or "nothing"; both the event log and
// QTest failure messages use it, so expected event strings follow this format.
QString describe(const std::optional<NowPlaying>& np)
{
    if (!np)
        return u"nothing"_s;
    return u"%1|%2|%3|%4"_s.arg(np->title, np->artist, np->isPlaying ? u"playing"_s : u"paused"_s,
                                np->artworkID.value_or(u"-"_s));
}

// The monitor on recorded players and a recorded sound system. Every push
// through the callbacks lands in `events`, in order.
struct Fixture
{
    FakePlayerSource players;
    FakeAudioBackend sound;
    FakePreferences preferences;
    // Members are built in declaration order, and audio takes sound and preferences while monitor
    // takes players and audio, so these lines must stay below the ones they use.
    AudioControl audio{sound, preferences};
    LiveMonitor monitor{players, audio};
    QStringList events;
    QList<LiveState> changes;
    QList<QPair<QString, QByteArray>> pictures;

    // Callbacks are installed before setWantsNowPlaying and start so that nothing pushed early is
    // lost; events and changes are then cleared so each test sees only what its own reports cause,
    // while pictures is not cleared.
    explicit Fixture(bool wantsNowPlaying = true)
    {
        monitor.onChange = [this](const LiveState& state) {
            changes.append(state);
            events.append(u"live "_s + describe(state.nowPlaying));
        };
        monitor.onArtwork = [this](const QString& id, const QByteArray& png) {
            pictures.append({id, png});
            events.append(u"icon "_s + id);
        };
        // Passing false gives exportsOnlyWhileWanted a monitor that shows tracks but asks for no
        // artwork.
        monitor.setWantsNowPlaying(wantsNowPlaying);
        monitor.start();
        events.clear();
        changes.clear();
    }

    // Delivers the reports one at a time in list order, as the player source would, so later
    // reports see the state left by earlier ones.
    void report(const QList<Report>& reports)
    {
        for (const Report& r : reports)
            players.report(r);
    }
};

} // namespace

namespace QTest {
// Lets QCOMPARE print optional tracks in describe form on failure; QTest frees the returned string
// with delete[], hence qstrdup.
template <>
char* toString(const std::optional<NowPlaying>& np)
{
    return qstrdup(describe(np).toUtf8().constData());
}
} // namespace QTest

class TestLiveMonitor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;

private Q_SLOTS:
    void initTestCase()
    {
        // Exported pictures go to a temporary folder of this test alone, so
        // leftovers can be counted.
        QVERIFY(m_temp.isValid());
        // QDir::tempPath reads TMPDIR on Unix; the compare uses canonicalPath because tempPath
        // returns a canonical path, and it fails if the override did not take effect.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        QCOMPARE(QDir::tempPath(), QDir(m_temp.path()).canonicalPath());
    }

    // Expected hashes are fixed lowercase hex strings; the row names carry the rules checked, such
    // as no zero padding and UTF-8 input.
    void artworkKeyHash_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hash");
        QTest::newRow("empty") << QString() << u"cbf29ce484222325"_s;
        QTest::newRow("one letter") << u"a"_s << u"af63dc4c8601ec8c"_s;
        // U+001F is the separator artworkID puts between title and artist; the 14-digit result
        // shows the hex is not padded to 16.
        QTest::newRow("title and artist, no leading zeros") << u"b\x1Fx"_s << u"172e19131c5582"_s;
        QTest::newRow("missing artist") << u"b\x1F"_s << u"8a62907b54dbf0e"_s;
        QTest::newRow("UTF-8 bytes") << u"Caf\u00E9\x1F\u00C9"_s << u"4b9c34d44545538e"_s;
    }

    void artworkKeyHash()
    {
        QFETCH(QString, text);
        QFETCH(QString, hash);
        QCOMPARE(vostrel::artworkKeyHash(text), hash);
    }

    void rendersStretchedSquarePNG()
    {
        // A 300 x 200 image must come back as a 256 x 256 PNG with an alpha channel.
        const std::optional<QByteArray> png = renderSquarePNG(cover(), 256);
        QVERIFY(png);
        QVERIFY(png->startsWith("\x89PNG"));
        const QImage image = QImage::fromData(*png, "PNG");
        QCOMPARE(image.size(), QSize(256, 256));
        QVERIFY(image.hasAlphaChannel());
        // Stretched, not fitted: both halves reach from top to bottom.
        QCOMPARE(image.pixelColor(10, 2), QColor(Qt::red));
        QCOMPARE(image.pixelColor(245, 253), QColor(Qt::blue));
        // A null image gives no PNG rather than an empty one.
        QCOMPARE(renderSquarePNG(QImage(), 256), std::nullopt);
    }

    // Each row gives the reports, the expected track, the current source and how many artwork
    // exports were requested. Stops or missing titles count only from the current player, the same
    // title and artist keep the track without a new export, a missing state means paused, and
    // Kind::spotify tracks are shown but never exported.
    void reportRules_data()
    {
        QTest::addColumn<QList<Report>>("reports");
        QTest::addColumn<std::optional<NowPlaying>>("shown");
        QTest::addColumn<Text>("source");
        QTest::addColumn<int>("exports");

        const std::optional<NowPlaying> none;
        QTest::newRow("paused track")
            << QList{music(u"T"_s, u"A"_s, u"Paused"_s)}
            << std::optional(track(u"T"_s, u"A"_s, false)) << Text(musicPlayer) << 1;
        QTest::newRow("same track resumed")
            << QList{music(u"T"_s, u"A"_s, u"Paused"_s), music(u"T"_s, u"A"_s, u"Playing"_s)}
            << std::optional(track(u"T"_s, u"A"_s, true)) << Text(musicPlayer) << 1;
        // Precomposed é against e plus a combining accent: canonically equal, so the first
        // spelling stays, the state changes to playing and no second export starts.
        QTest::newRow("canonically equal title is the same track")
            << QList{music(u"Caf\u00E9"_s, u"A"_s, u"Paused"_s),
                     music(u"Cafe\u0301"_s, u"A"_s, u"Playing"_s)}
            << std::optional(track(u"Caf\u00E9"_s, u"A"_s, true)) << Text(musicPlayer) << 1;
        QTest::newRow("another title is a new track")
            << QList{music(u"T"_s, u"A"_s, u"Playing"_s), music(u"U"_s, u"A"_s, u"Playing"_s)}
            << std::optional(track(u"U"_s, u"A"_s, true)) << Text(musicPlayer) << 2;
        QTest::newRow("another artist is a new track")
            << QList{music(u"T"_s, u"A"_s, u"Playing"_s), music(u"T"_s, u"B"_s, u"Playing"_s)}
            << std::optional(track(u"T"_s, u"B"_s, true)) << Text(musicPlayer) << 2;
        QTest::newRow("spotify gets no picture")
            << QList{spotify(u"S"_s, u"X"_s, u"Playing"_s)}
            << std::optional(track(u"S"_s, u"X"_s, true)) << Text(spotifyPlayer) << 0;
        QTest::newRow("a music stop leaves the spotify track")
            << QList{spotify(u"S"_s, u"X"_s, u"Playing"_s),
                     music(std::nullopt, std::nullopt, u"Stopped"_s)}
            << std::optional(track(u"S"_s, u"X"_s, true)) << Text(spotifyPlayer) << 0;
        QTest::newRow("a music stop with a title leaves the spotify track")
            << QList{spotify(u"S"_s, u"X"_s, u"Playing"_s), music(u"T"_s, u"A"_s, u"Stopped"_s)}
            << std::optional(track(u"S"_s, u"X"_s, true)) << Text(spotifyPlayer) << 0;
        // The track is cleared and the source becomes none, yet the export count stays 1 from the
        // first track.
        QTest::newRow("no title from the current player clears")
            << QList{music(u"T"_s, u"A"_s, u"Playing"_s), music(std::nullopt, u"A"_s, u"Playing"_s)}
            << none << Text() << 1;
        QTest::newRow("no title from another player is ignored")
            << QList{music(u"T"_s, u"A"_s, u"Playing"_s),
                     music(std::nullopt, u"A"_s, u"Playing"_s, otherMusicPlayer)}
            << std::optional(track(u"T"_s, u"A"_s, true)) << Text(musicPlayer) << 1;
        QTest::newRow("stopped from the current player clears")
            << QList{music(u"T"_s, u"A"_s, u"Playing"_s), music(u"T"_s, u"A"_s, u"Stopped"_s)}
            << none << Text() << 1;
        QTest::newRow("stop while nothing is shown")
            << QList{music(std::nullopt, std::nullopt, u"Stopped"_s, otherMusicPlayer)} << none
            << Text() << 0;
        QTest::newRow("a second player's track replaces the first")
            << QList{music(u"T"_s, u"A"_s, u"Playing"_s),
                     music(u"U"_s, u"B"_s, u"Paused"_s, otherMusicPlayer)}
            << std::optional(track(u"U"_s, u"B"_s, false)) << Text(otherMusicPlayer) << 2;
        QTest::newRow("title without artist")
            << QList{music(u"T"_s, std::nullopt, u"Playing"_s)}
            << std::optional(track(u"T"_s, QString(), true)) << Text(musicPlayer) << 1;
        QTest::newRow("title without state is a paused track")
            << QList{music(u"T"_s, u"A"_s, std::nullopt)}
            << std::optional(track(u"T"_s, u"A"_s, false)) << Text(musicPlayer) << 1;
        // Title 300 x is cut to 256. Artist is 255 y, a two-unit surrogate pair and z; cutting at
        // 256 would split the pair, so the pair is dropped whole and 255 y remain.
        QTest::newRow("long texts are cut")
            << QList{music(QString(300, u'x'), QString(255, u'y') + u"\U0001F600z"_s, u"Playing"_s)}
            << std::optional(track(QString(256, u'x'), QString(255, u'y'), true))
            << Text(musicPlayer) << 1;
    }

    void reportRules()
    {
        QFETCH(QList<Report>, reports);
        QFETCH(std::optional<NowPlaying>, shown);
        QFETCH(Text, source);
        QFETCH(int, exports);

        Fixture f;
        f.report(reports);
        QCOMPARE(f.monitor.state().nowPlaying, shown);
        QCOMPARE(f.monitor.currentSource(), source);
        QCOMPARE(f.players.exports.size(), exports);
        // Whatever the rules, no export may ever name the spotifyPlayer identity.
        for (const FakePlayerSource::Export& e : std::as_const(f.players.exports))
            QVERIFY(e.player != spotifyPlayer);
    }

    // The picture is exported into a private file of its own, cached, pushed,
    // and then named in the state; the same title and artist keep it.
    void exportsAndCachesArtwork()
    {
        Fixture f;
        f.report({music(u"T"_s, u"A"_s, u"Paused"_s)});
        QCOMPARE(f.players.exports.size(), 1);
        const QString path = f.players.exports.first().path;
        const QFileInfo file(path);
        QCOMPARE(file.absolutePath(), QDir::tempPath());
        // The exported file name is a fixed prefix plus an uppercase UUID-shaped part, so each
        // export gets a file of its own.
        QVERIFY(QRegularExpression(u"^vostrel-artwork-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"_s)
                    .match(file.fileName())
                    .hasMatch());
        QVERIFY(file.exists());
        // Masking out owner read and write must leave no permission bits, so no group or other
        // access is granted.
        QCOMPARE(file.permissions() &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());

        // A JPEG answer is accepted and converted: the track was pushed without artwork at report
        // time, then the picture, then the track naming its id.
        f.players.finishExport(u"ok"_s, encoded(cover(), "JPEG"));
        const QString id = artworkID(u"T"_s, u"A"_s);
        QCOMPARE(f.events, (QStringList{u"live T|A|paused|-"_s, u"icon "_s + id,
                                        u"live T|A|paused|"_s + id}));
        // The exported file is removed once its answer has been handled.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(f.pictures.size(), 1);
        QCOMPARE(QImage::fromData(f.pictures.first().second, "PNG").size(), QSize(256, 256));
        // artwork(id) returns the cached PNG, the same bytes that were pushed.
        QCOMPARE(f.monitor.artwork(id), f.pictures.first().second);

        // Resumed: only the play state changes.
        f.report({music(u"T"_s, u"A"_s, u"Playing"_s)});
        QCOMPARE(f.events.last(), u"live T|A|playing|"_s + id);
        // Resuming the same track must not start another export.
        QVERIFY(f.players.exports.isEmpty());

        // Another track without a picture, then the first again: its picture
        // comes from the cache at once.
        f.report({music(u"U"_s, u"B"_s, u"Playing"_s)});
        // The "none" answer means track U has no picture.
        f.players.finishExport(u"none"_s);
        f.events.clear();
        f.report({music(u"T"_s, u"A"_s, u"Playing"_s)});
        // Two pushes: the track without artwork, then at once with the cached id, with no export
        // and no second picture push.
        QCOMPARE(f.events, (QStringList{u"live T|A|playing|-"_s, u"live T|A|playing|"_s + id}));
        QVERIFY(f.players.exports.isEmpty());
        QCOMPARE(f.pictures.size(), 1);
        // No file of any kind may be left in the temporary folder.
        QCOMPARE(QDir(QDir::tempPath()).entryList(QDir::Files), QStringList());
    }

    // Only "ok" with decodable picture bytes succeeds; a failed export, "none", any other answer
    // word even with a valid PNG, non-picture bytes and empty bytes all fail.
    void failedExportsLeaveNothing_data()
    {
        QTest::addColumn<Text>("answer");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("export failed") << Text() << QByteArray();
        QTest::newRow("track without artwork") << Text(u"none"_s) << QByteArray();
        QTest::newRow("other answer") << Text(u"okay"_s) << encoded(cover(), "PNG");
        QTest::newRow("not a picture") << Text(u"ok"_s) << QByteArray("not a picture");
        QTest::newRow("nothing written") << Text(u"ok"_s) << QByteArray();
    }

    void failedExportsLeaveNothing()
    {
        QFETCH(Text, answer);
        QFETCH(QByteArray, bytes);
        Fixture f;
        f.report({music(u"T"_s, u"A"_s, u"Playing"_s)});
        const QString path = f.players.exports.first().path;
        f.players.finishExport(answer, bytes);
        QVERIFY(!QFile::exists(path));
        QVERIFY(f.pictures.isEmpty());
        // Only the report's own change is pushed; a failed export adds neither a picture nor a
        // second change.
        QCOMPARE(f.changes.size(), 1);
        QCOMPARE(f.monitor.state().nowPlaying, std::optional(track(u"T"_s, u"A"_s, true)));
    }

    // An export that ends after the track changed caches its picture and
    // pushes it, but leaves the new track alone.
    void lateExportKeepsTheNewTrack()
    {
        Fixture f;
        // Two tracks reported back to back each start an export; the first finishExport answers
        // the one for T and A.
        f.report({music(u"T"_s, u"A"_s, u"Playing"_s), music(u"U"_s, u"B"_s, u"Playing"_s)});
        QCOMPARE(f.players.exports.size(), 2);
        f.players.finishExport(u"ok"_s, encoded(cover(), "PNG"));
        QCOMPARE(f.pictures.size(), 1);
        QCOMPARE(f.pictures.first().first, artworkID(u"T"_s, u"A"_s));
        // The late picture is cached and pushed under T's id, but the shown track U stays without
        // artwork.
        QCOMPARE(f.monitor.state().nowPlaying, std::optional(track(u"U"_s, u"B"_s, true)));
        f.players.finishExport(u"ok"_s, encoded(cover(), "PNG"));
        QCOMPARE(f.monitor.state().nowPlaying,
                 std::optional(track(u"U"_s, u"B"_s, true, artworkID(u"U"_s, u"B"_s))));
    }

    void exportsOnlyWhileWanted()
    {
        Fixture f(false);
        f.report({music(u"T"_s, u"A"_s, u"Playing"_s)});
        QCOMPARE(f.monitor.state().nowPlaying, std::optional(track(u"T"_s, u"A"_s, true)));
        QVERIFY(f.players.exports.isEmpty());

        // Turning the wish on does not export for the track already shown, and pausing it is no
        // new track.
        f.monitor.setWantsNowPlaying(true);
        f.report({music(u"T"_s, u"A"_s, u"Paused"_s)});
        QVERIFY(f.players.exports.isEmpty());
        f.report({music(u"U"_s, u"A"_s, u"Paused"_s)});
        QCOMPARE(f.players.exports.size(), 1);

        // Without a music player there is nothing to ask.
        f.players.musicRunning = false;
        f.report({music(u"V"_s, u"A"_s, u"Paused"_s)});
        QCOMPARE(f.players.exports.size(), 1);
    }

    // Players that name the cover after the track get it asked for again,
    // but only while the track has none.
    void asksAgainWhenThePlayerNamesNewArtwork()
    {
        // After a "none" answer, a report flagged artworkChanged for the same track asks once
        // more; once the track has an artwork id, the same flag asks for nothing.
        Fixture f;
        f.report({music(u"T"_s, u"A"_s, u"Playing"_s)});
        f.players.finishExport(u"none"_s);
        Report withArt = music(u"T"_s, u"A"_s, u"Playing"_s);
        withArt.artworkChanged = true;
        f.report({withArt});
        QCOMPARE(f.players.exports.size(), 1);
        f.players.finishExport(u"ok"_s, encoded(cover(), "PNG"));
        QCOMPARE(f.monitor.state().nowPlaying->artworkID, Text(artworkID(u"T"_s, u"A"_s)));
        f.report({withArt});
        QVERIFY(f.players.exports.isEmpty());
    }

    // The answer holds title, artist and state on separate lines. Fewer than three lines, an empty
    // title, an empty answer or a failed query show nothing; an empty artist is allowed, and only
    // exactly "playing" counts as playing, so "Playing" is paused.
    void primesFromTheMusicPlayer_data()
    {
        QTest::addColumn<Text>("answer");
        QTest::addColumn<std::optional<NowPlaying>>("shown");
        const std::optional<NowPlaying> none;
        QTest::newRow("stopped") << Text(QString()) << none;
        QTest::newRow("two lines") << Text(u"T\nA"_s) << none;
        QTest::newRow("empty title") << Text(u"\nA\nplaying"_s) << none;
        QTest::newRow("failed") << Text() << none;
        QTest::newRow("playing") << Text(u"T\nA\nplaying"_s)
                                 << std::optional(track(u"T"_s, u"A"_s, true));
        QTest::newRow("paused") << Text(u"T\nA\npaused"_s)
                                << std::optional(track(u"T"_s, u"A"_s, false));
        QTest::newRow("empty artist")
            << Text(u"T\n\nplaying"_s) << std::optional(track(u"T"_s, QString(), true));
        QTest::newRow("other state")
            << Text(u"T\nA\nPlaying"_s) << std::optional(track(u"T"_s, u"A"_s, false));
    }

    void primesFromTheMusicPlayer()
    {
        QFETCH(Text, answer);
        QFETCH(std::optional<NowPlaying>, shown);
        Fixture f;
        // Priming sends exactly one query; answerQuery then delivers the answer or, with nullopt,
        // a failed query.
        f.monitor.primeNowPlaying();
        QCOMPARE(f.players.queries.size(), 1);
        if (answer)
            f.players.answerQuery(PlayerSource::TrackAnswer{musicPlayer, *answer});
        else
            f.players.answerQuery(std::nullopt);
        QCOMPARE(f.monitor.state().nowPlaying, shown);
        // A primed track is credited to the answering player and starts one export, just as a
        // report would.
        QCOMPARE(f.monitor.currentSource(), shown ? Text(musicPlayer) : Text());
        QCOMPARE(f.players.exports.size(), shown ? 1 : 0);
    }

    // No query is sent while the music player is not running, nor while a track is already shown,
    // here a Kind::spotify one.
    void primesOnlyWhenNeeded()
    {
        Fixture f;
        f.players.musicRunning = false;
        f.monitor.primeNowPlaying();
        QVERIFY(f.players.queries.isEmpty());

        f.players.musicRunning = true;
        f.report({spotify(u"S"_s, u"X"_s, u"Playing"_s)});
        f.monitor.primeNowPlaying();
        QVERIFY(f.players.queries.isEmpty());
    }

    // 0.125 is shown as 0.13, rounded to two places with the half going up. With no volume control
    // mute is still reported, while with no device neither volume nor mute is.
    void readsVolumeAndMute_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("hasVolume");
        QTest::addColumn<float>("volume");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<std::optional<double>>("liveVolume");
        QTest::addColumn<bool>("liveMuted");
        QTest::newRow("eighth rounds up")
            << true << true << 0.125f << false << std::optional(0.13) << false;
        QTest::newRow("muted") << true << true << 0.5f << true << std::optional(0.5) << true;
        QTest::newRow("no volume")
            << true << false << 0.5f << true << std::optional<double>() << true;
        QTest::newRow("no device")
            << false << true << 0.5f << true << std::optional<double>() << false;
    }

    // Builds its own monitor instead of a Fixture, so the device fields are set before start reads
    // them.
    void readsVolumeAndMute()
    {
        QFETCH(bool, present);
        QFETCH(bool, hasVolume);
        QFETCH(float, volume);
        QFETCH(bool, muted);
        QFETCH(std::optional<double>, liveVolume);
        QFETCH(bool, liveMuted);

        FakePlayerSource players;
        FakeAudioBackend sound;
        sound.output.present = present;
        sound.output.hasVolume = hasVolume;
        sound.output.volume = volume;
        sound.output.muted = muted;
        FakePreferences preferences;
        AudioControl audio(sound, preferences);
        LiveMonitor monitor(players, audio);
        QList<LiveState> changes;
        monitor.onChange = [&](const LiveState& s) { changes.append(s); };
        monitor.start();
        // start starts the player source exactly once.
        QCOMPARE(players.starts, 1);
        QCOMPARE(monitor.state().volume, liveVolume);
        QCOMPARE(monitor.state().isMuted, liveMuted);
        // start pushes a change only when the state differs from a default LiveState; the
        // no-device row equals it, so nothing is pushed.
        QCOMPARE(changes.size(), monitor.state() == LiveState() ? 0 : 1);

        // The same state again is no change.
        monitor.applyState(LiveState(monitor.state()));
        monitor.refreshAudio();
        QCOMPARE(changes.size(), monitor.state() == LiveState() ? 0 : 1);
    }

    void seedsFromARealSoundServer()
    {
        PulseServer server;
        if (!server.start())
            QSKIP(qPrintable(u"no sound server: "_s + server.error()));
        PulseAudioBackend sound;
        FakePreferences preferences;
        AudioControl audio(sound, preferences);
        // Setting 0.3 on the real server must return a false value before the monitor starts, so
        // start reads it back as 0.3.
        QVERIFY(!audio.setVolume(false, 0.3f));
        FakePlayerSource players;
        LiveMonitor monitor(players, audio);
        monitor.start();
        QCOMPARE(monitor.state().volume, std::optional(0.3));
        QCOMPARE(monitor.state().isMuted, false);
        // The monitor sees the mute toggle only after refreshAudio reads the device again.
        QVERIFY(!audio.toggleMute(false));
        monitor.refreshAudio();
        QCOMPARE(monitor.state().isMuted, true);
    }

    // Real players on a private session bus, through the MPRIS source.
    void followsRealPlayers()
    {
        PrivateBus bus(u"session"_s);
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        const QString coverPath = m_temp.filePath(u"cover-art.png"_s);
        QVERIFY(cover().save(coverPath, "PNG"));
        // A file URL to the cover in the temp folder; its name does not match the leftovers
        // pattern.
        const QString coverUrl = QUrl::fromLocalFile(coverPath).toString();

        MprisPlayerSource players(bus.connect(u"monitor"_s));
        FakeAudioBackend sound;
        FakePreferences preferences;
        AudioControl audio(sound, preferences);
        LiveMonitor monitor(players, audio);
        QStringList events;
        monitor.onChange = [&](const LiveState& s) {
            events.append(u"live "_s + describe(s.nowPlaying));
        };
        monitor.onArtwork = [&](const QString& id, const QByteArray&) {
            events.append(u"icon "_s + id);
        };
        monitor.setWantsNowPlaying(true);
        monitor.start();
        events.clear();
        // Counts only exported artwork files, by their prefix, in this test's temporary folder.
        const auto leftovers = [this] {
            return QDir(m_temp.path()).entryList({u"vostrel-artwork-*"_s}, QDir::Files);
        };

        FakeMprisPlayer player(bus, u"vlc"_s);
        const QString id = artworkID(u"Song"_s, u"Band"_s);
        player.setAll(u"Playing"_s, FakeMprisPlayer::track(u"Song"_s, {u"Band"_s}, coverUrl));
        // Bus messages arrive asynchronously, so each step waits with QTRY until the expected
        // number of events has arrived.
        QTRY_COMPARE(events.size(), 3);
        QCOMPARE(events, (QStringList{u"live Song|Band|playing|-"_s, u"icon "_s + id,
                                      u"live Song|Band|playing|"_s + id}));
        // On a real bus the current source is the player's unique connection name.
        QCOMPARE(monitor.currentSource(), Text(player.uniqueName()));
        QVERIFY(leftovers().isEmpty());

        player.setStatus(u"Paused"_s);
        QTRY_COMPARE(events.size(), 4);
        QCOMPARE(events.last(), u"live Song|Band|paused|"_s + id);

        // A track without artwork.
        player.setTrack(u"Other"_s, {u"Band"_s});
        QTRY_COMPARE(events.size(), 5);
        QCOMPARE(events.last(), u"live Other|Band|paused|-"_s);
        // File removal may trail the event, so the leftovers check also waits.
        QTRY_VERIFY(leftovers().isEmpty());

        // Spotify takes over; a stop from the other player leaves it shown.
        FakeMprisPlayer spotifyPlayer(bus, u"spotify"_s);
        // A Kind::spotify player with a cover URL still gets no picture, shown as "-".
        spotifyPlayer.setAll(u"Playing"_s, FakeMprisPlayer::track(u"S"_s, {u"X"_s}, coverUrl));
        QTRY_COMPARE(events.size(), 6);
        QCOMPARE(events.last(), u"live S|X|playing|-"_s);
        player.setStatus(u"Stopped"_s);
        spotifyPlayer.setStatus(u"Paused"_s);
        // Only one event follows: the stop from the non-current player is ignored and the pause of
        // the current one is pushed.
        QTRY_COMPARE(events.size(), 7);
        QCOMPARE(events.last(), u"live S|X|paused|-"_s);

        // Spotify quits: the track ends. The first track comes back with its
        // picture from the cache.
        spotifyPlayer.leave();
        QTRY_COMPARE(events.size(), 8);
        QCOMPARE(events.last(), u"live nothing"_s);
        player.setAll(u"Playing"_s, FakeMprisPlayer::track(u"Song"_s, {u"Band"_s}, coverUrl));
        // Two events: the track without artwork, then with the cached id, and no new picture push.
        QTRY_COMPARE(events.size(), 10);
        QCOMPARE(events.mid(8),
                 (QStringList{u"live Song|Band|playing|-"_s, u"live Song|Band|playing|"_s + id}));

        player.leave();
        QTRY_COMPARE(events.size(), 11);
        QCOMPARE(events.last(), u"live nothing"_s);
        QVERIFY(leftovers().isEmpty());
    }
};

// QTEST_MAIN supplies main; including the moc output is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(TestLiveMonitor)
#include "TestLiveMonitor.moc"
