/*
 * Checks KeyPictureStore: how "image:" identifiers map to PNG files in picturesDirectory, the
 * checks applied to pictures that devices upload, importing local images, serving icon PNGs by
 * identifier through a bounded in-memory cache, and deleting picture files no identifier refers
 * to. init and cleanup give each test a fresh TemporaryHome, so files stored by one test are never
 * seen by the next. Test pictures are made in memory by png and encode. hugeDeclaredPNG patches a
 * real PNG header so that only the declared dimensions are out of bounds.
 */
#include "model/KeyPictureStore.h"

#include "support/FakeWorkspace.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTest>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

// Writes the image in the named format into an in-memory buffer and returns the bytes.
QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// Every pixel gets the same fully opaque colour; the default format still carries an alpha
// channel.
QByteArray png(int width, int height, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    image.fill(QColor(10, 120, 200));
    return encode(image, "png");
}

QString filePath(const QString& digits)
{
    // The expected file for 32 digits: the pictures directory, a slash, the digits and ".png".
    return KeyPictureStore::picturesDirectory() + u'/' + digits + u".png"_s;
}

quint32 crc32(const QByteArray& data)
{
    // The register starts with all bits set, and the result is inverted at the end.
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A well-formed PNG header that declares a 100000 x 100000 picture, with the
// small picture's data behind it: only the header says it is huge.
QByteArray hugeDeclaredPNG()
{
    QByteArray bytes = png(2, 2);
    const auto put = [&bytes](int offset, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    // IHDR: length at 8, type at 12, width at 16, height at 20, CRC after 13 data bytes.
    put(16, 100000);
    put(20, 100000);
    // The CRC covers the chunk type and data, 4 + 13 = 17 bytes from offset 12, and sits at 16 +
    // 13 = 29. Recomputing it keeps the chunk well-formed, so the declared size is the only thing
    // wrong.
    put(29, crc32(bytes.mid(12, 17)));
    return bytes;
}

} // namespace

class TestKeyPictureStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> home;

private Q_SLOTS:
    // QTest calls init before and cleanup after each test, so every test starts with an empty
    // store.
    void init() { home = std::make_unique<TemporaryHome>(); }
    void cleanup() { home.reset(); }

    void imageIDs()
    {
        // Empty input still yields a fixed identifier. Any identifier is 38 characters: 6 for
        // "image:" plus the 32 digits that pictureFiles accepts.
        QCOMPARE(KeyPictureStore::makeImageID({}), u"image:e3b0c44298fc1c149afbf4c8996fb924"_s);
        QCOMPARE(KeyPictureStore::makeImageID("abc").size(), 38);
    }

    // Which identifiers name a stored picture, and its file.
    void pictureFiles_data()
    {
        QTest::addColumn<QString>("iconID");
        QTest::addColumn<QString>("digits"); // of the file name; empty: no file
        // 32 lower-case hex digits.
        const QString digits = u"0123456789abcdef0123456789abcdef"_s;
        QTest::newRow("lower case") << u"image:"_s + digits << digits;
        // Upper-case digits name the same file as their lower-case form.
        QTest::newRow("upper case") << u"image:"_s + digits.toUpper() << digits;
        QTest::newRow("31 digits") << u"image:"_s + digits.chopped(1) << QString();
        QTest::newRow("33 digits") << u"image:"_s + digits + u"0"_s << QString();
        QTest::newRow("not a digit") << u"image:"_s + digits.chopped(1) + u"g"_s << QString();
        // Path-like text is refused. Only exactly 32 hex digits after a lower-case "image:" name a
        // file.
        QTest::newRow("a path") << u"image:../../../../etc/passwd0000000"_s << QString();
        QTest::newRow("upper-case prefix") << u"IMAGE:"_s + digits << QString();
        QTest::newRow("app icon") << u"app:"_s + digits << QString();
    }

    void pictureFiles()
    {
        QFETCH(QString, iconID);
        QFETCH(QString, digits);
        const std::optional<QString> expected =
            digits.isEmpty() ? std::nullopt : std::optional<QString>(filePath(digits));
        QCOMPARE(KeyPictureStore::pictureFilePath(iconID), expected);
        // For an accepted id the digits come back lower-case.
        QCOMPARE(KeyPictureStore::pictureDigits(iconID),
                 digits.isEmpty() ? std::nullopt : std::optional<QString>(digits));
        // isSamePicture ignores digit case. For a refused id the comparison partner is a bare
        // "image:", so it must be false.
        QCOMPARE(KeyPictureStore::isSamePicture(iconID, u"image:"_s + digits.toUpper()),
                 !digits.isEmpty());
    }

    void fitSize_data()
    {
        QTest::addColumn<QSize>("in");
        QTest::addColumn<QSize>("out");
        // The longer side is brought down to 384 with the ratio kept and rounded. For example,
        // 1000x10 gives 10 * 384 / 1000 = 3.84, which rounds to 4; 3000x1 gives 0.128, which stays
        // 1. Sizes within 384 are unchanged, and 0x0 becomes 1x1.
        QTest::newRow("768x512") << QSize(768, 512) << QSize(384, 256);
        QTest::newRow("1000x10") << QSize(1000, 10) << QSize(384, 4);
        QTest::newRow("3000x1") << QSize(3000, 1) << QSize(384, 1);
        QTest::newRow("200x100 unchanged") << QSize(200, 100) << QSize(200, 100);
        QTest::newRow("1x5000") << QSize(1, 5000) << QSize(1, 384);
        QTest::newRow("1024x768") << QSize(1024, 768) << QSize(384, 288);
        QTest::newRow("zero") << QSize(0, 0) << QSize(1, 1);
    }

    void fitSize()
    {
        QFETCH(QSize, in);
        QFETCH(QSize, out);
        QCOMPARE(KeyPictureStore::pictureFitSize(in.width(), in.height()), out);
    }

    // The checks run in order; the first failure refuses the upload.
    void deviceUploads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("id"); // empty: the right id for the bytes
        QTest::addColumn<bool>("accepted");

        // 384x384 sits exactly on the bound and is accepted; 385 on either side is refused.
        const QByteArray ok = png(384, 384);
        QTest::newRow("384x384") << ok << QString() << true;
        QTest::newRow("385x10") << png(385, 10) << QString() << false;
        QTest::newRow("10x385") << png(10, 385) << QString() << false;
        QTest::newRow("upper-case id")
            << ok << KeyPictureStore::makeImageID(ok).toUpper().replace(u"IMAGE:"_s, u"image:"_s)
            << false;
        QTest::newRow("id of other bytes") << ok << KeyPictureStore::makeImageID("x") << false;
        QTest::newRow("not a picture") << QByteArray("hello") << QString() << false;
        // Valid JPEG data is refused; uploads must already be PNG.
        QTest::newRow("JPEG is not stored as PNG")
            << encode(QImage(QSize(8, 8), QImage::Format_RGB32), "jpeg") << QString() << false;
        // The header is well-formed with a correct CRC, so only its declared 100000x100000 size
        // can cause the refusal.
        QTest::newRow("declared 100000x100000") << hugeDeclaredPNG() << QString() << false;
        QTest::newRow("truncated PNG") << ok.left(ok.size() / 2) << QString() << false;
        // A size check alone refuses this; the content is not a picture either.
        QTest::newRow("over 1,500,000 bytes") << QByteArray(1'500'001, 'x') << QString() << false;
    }

    void deviceUploads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, id);
        QFETCH(bool, accepted);
        // An empty id column means the bytes' own identifier.
        if (id.isEmpty())
            id = KeyPictureStore::makeImageID(bytes);
        QCOMPARE(KeyPictureStore::storeDevicePicture(id, bytes), accepted);
        const std::optional<QString> path = KeyPictureStore::pictureFilePath(id);
        // A refused upload leaves no file at the id's path, and an id that names no file has no
        // path at all.
        QCOMPARE(path && QFile::exists(*path), accepted);
        if (accepted) {
            QFile f(*path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Accepted bytes are stored as sent, not re-encoded.
            QCOMPARE(f.readAll(), bytes);
        }
    }

    void uploadSizeLimitIsInclusive()
    {
        // Pad a valid PNG with trailing bytes (decoders ignore them) to exactly the limit.
        QByteArray exact = png(4, 4);
        // Zero bytes pad the picture to exactly maxUploadBytes. That size is accepted, and one
        // more byte is refused. The id is recomputed each time because it depends on every byte.
        exact.append(QByteArray(KeyPictureStore::maxUploadBytes - exact.size(), '\0'));
        QCOMPARE(exact.size(), KeyPictureStore::maxUploadBytes);
        QVERIFY(KeyPictureStore::storeDevicePicture(KeyPictureStore::makeImageID(exact), exact));
        exact.append('\0');
        QVERIFY(!KeyPictureStore::storeDevicePicture(KeyPictureStore::makeImageID(exact), exact));
    }

    void existingPictureIsNotRewritten()
    {
        const QByteArray bytes = png(16, 16);
        const QString id = KeyPictureStore::makeImageID(bytes);
        const QString path = *KeyPictureStore::pictureFilePath(id);
        QVERIFY(KeyPictureStore::storeDevicePicture(id, bytes));
        // Whatever is there now stays: a stored name stands for its content.
        QFile f(path);
        // The file is replaced with other content after the first store.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("marker");
        f.close();
        // The second store reports success but leaves the changed file untouched.
        QVERIFY(KeyPictureStore::storeDevicePicture(id, bytes));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("marker"));
    }

    void importPicture_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<bool>("opaque");
        QImage opaque(1024, 768, QImage::Format_RGB32);
        opaque.fill(Qt::red);
        QImage alpha(1024, 768, QImage::Format_ARGB32);
        // The alpha row reports not opaque, so opacity follows the image format, not the pixel
        // values.
        alpha.fill(Qt::red); // every pixel opaque, but the bitmap has an alpha channel
        QImage tall(1, 5000, QImage::Format_RGB32);
        tall.fill(Qt::blue);
        // 1024x768 is stored at 384x288, the pictureFitSize result.
        QTest::newRow("opaque 1024x768") << opaque << QSize(384, 288) << true;
        QTest::newRow("alpha channel") << alpha << QSize(384, 288) << false;
        QTest::newRow("1x5000") << tall << QSize(1, 384) << true;
    }

    void importPicture()
    {
        QFETCH(QImage, image);
        QFETCH(QSize, stored);
        QFETCH(bool, opaque);
        const auto result = KeyPictureStore::importPicture(image);
        QVERIFY(result);
        QCOMPARE(result->opaque, opaque);
        QFile f(*KeyPictureStore::pictureFilePath(result->iconID));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The identifier matches the stored bytes, so the file name stands for its content.
        QCOMPARE(KeyPictureStore::makeImageID(bytes), result->iconID);
        QImage back;
        QVERIFY(back.loadFromData(bytes, "png"));
        QCOMPARE(back.size(), stored);
        // A null image gives no result.
        QVERIFY(!KeyPictureStore::importPicture(QImage()));
    }

    void iconsForDevices()
    {
        FakeWorkspace workspace;
        // installed maps an app id to its desktop file, iconColors sets the colour the fake draws,
        // and iconRequests records each id the store asks the workspace to render.
        workspace.installed.insert(u"org.example.Editor"_s,
                                   u"/usr/share/applications/org.example.Editor.desktop"_s);
        workspace.iconColors.insert(u"org.example.Editor"_s, QColor(Qt::green));
        KeyPictureStore store(workspace);

        const QByteArray stored = png(8, 8);
        const QString imageID = KeyPictureStore::makeImageID(stored);
        QVERIFY(KeyPictureStore::storeDevicePicture(imageID, stored));
        // A stored device picture is served as its exact bytes.
        QCOMPARE(store.iconPNGForID(imageID), stored);
        // Too few digits name no file; artwork: and weather: identifiers yield nothing here.
        QCOMPARE(store.iconPNGForID(u"image:0123"_s), std::nullopt);
        QCOMPARE(store.iconPNGForID(u"artwork:abc"_s), std::nullopt);
        QCOMPARE(store.iconPNGForID(u"weather:sun"_s), std::nullopt);

        // App icons are rendered at 256x256 once and then served from the cache.
        const auto appIcon = store.iconPNGForID(u"app:org.example.Editor"_s);
        QVERIFY(appIcon);
        QImage decoded;
        QVERIFY(decoded.loadFromData(*appIcon, "png"));
        QCOMPARE(decoded.size(), QSize(256, 256));
        QCOMPARE(QColor(decoded.pixel(128, 128)), QColor(Qt::green));
        QCOMPARE(store.iconPNGForID(u"app:org.example.Editor"_s), appIcon);
        // The second lookup came from the cache, so the workspace was asked only once.
        QCOMPARE(workspace.iconRequests.count(u"app:org.example.Editor"_s), 1);

        // Failures are not cached: an unknown app is asked about every time.
        QCOMPARE(store.iconPNGForID(u"app:org.example.Missing"_s), std::nullopt);
        QCOMPARE(store.iconPNGForID(u"app:org.example.Missing"_s), std::nullopt);
        // Each failed lookup asks the workspace again, so two lookups make two requests.
        QCOMPARE(workspace.iconRequests.count(u"app:org.example.Missing"_s), 2);

        // A file: identifier yields an icon even for a path that does not exist.
        QVERIFY(store.iconPNGForID(u"file:/no/such/file.txt"_s));
    }

    // Devices name icons freely: the rendered ones kept in memory stay within
    // the budget, the least recently used going first.
    void boundsTheIconCache()
    {
        FakeWorkspace workspace;
        // Every file icon here renders to these same bytes (the loop compares each one with one).
        // A budget of 2.5 icons therefore holds two entries.
        const QByteArray one = *KeyPictureStore(workspace).iconPNGForID(u"file:/a.txt"_s);
        KeyPictureStore store(workspace, 2 * one.size() + one.size() / 2);
        // Drops the request made while measuring one, since the workspace is shared.
        workspace.iconRequests.clear();
        // a misses, b misses, a hits and becomes most recent, c misses and evicts b, a hits, then
        // b misses again and evicts c.
        for (const char* path : {"/a.txt", "/b.txt", "/a.txt", "/c.txt", "/a.txt", "/b.txt"})
            QCOMPARE(store.iconPNGForID(u"file:"_s + QString::fromLatin1(path)), one);
        // b was the least recently used when c came, and had to be drawn again.
        QCOMPARE(workspace.iconRequests, (QStringList{u"file:/a.txt"_s, u"file:/b.txt"_s,
                                                      u"file:/c.txt"_s, u"file:/b.txt"_s}));
    }

    void cleanUp()
    {
        const QString keep = u"0123456789abcdef0123456789abcdef"_s;
        const QString upperKept = u"fedcba9876543210fedcba9876543210"_s;
        const QString drop = u"ffffffffffffffffffffffffffffffff"_s;
        const QString folder = KeyPictureStore::picturesDirectory();
        // Both case forms of upperKept are created, together with an unreferenced name, a
        // non-picture file and an upper-case extension.
        const QStringList names = {keep + u".png"_s,      upperKept.toUpper() + u".png"_s,
                                   upperKept + u".png"_s, drop + u".png"_s,
                                   u"notes.txt"_s,        drop + u".PNG"_s};
        for (const QString& name : names) {
            QFile f(folder + u'/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        KeyPictureStore::removeUnreferencedPictures(
            {u"image:"_s + keep, u"image:"_s + upperKept.toUpper(), u"app:x"_s, u"image:zz"_s});
        // Both lists are sorted, so directory listing order does not matter.
        QStringList left = QDir(folder).entryList(QDir::Files);
        left.sort();
        // The upper-case-digit file and drop.png are removed. notes.txt and the ".PNG" file stay,
        // so only names ending in lower-case ".png" are considered for removal.
        QStringList expected = {keep + u".png"_s, upperKept + u".png"_s, u"notes.txt"_s,
                                drop + u".PNG"_s};
        expected.sort();
        QCOMPARE(left, expected);
    }
};

QTEST_MAIN(TestKeyPictureStore)
#include "TestKeyPictureStore.moc"
