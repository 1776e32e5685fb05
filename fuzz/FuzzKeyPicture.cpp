// Pictures from outside: a key picture a device uploads (or an export file
// carries), checked before anything is stored, and cover art exported by a
// media player, decoded for the live state. Decoding is capped; a picture
// that passes the checks is within the size limits, and cover art that
// decodes can be drawn for devices.

#include "FuzzTarget.h"

#include "model/KeyPictureStore.h"
#include "services/LiveMonitor.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>

using namespace vostrel;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vostrel::fuzz::quietQtMessages();
    // Image plugins and fonts as the program has them, without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz-key-picture";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = vostrel::fuzz::bytesOf(data, size);

    const QString id = KeyPictureStore::makeImageID(bytes);
    const KeyPictureStore::PictureCheck check = KeyPictureStore::checkPicture(id, bytes);
    // Identifiers in profiles may spell the digits in upper case.
    const QString upper = id.left(6) + id.mid(6).toUpper();
    FUZZ_EXPECT(KeyPictureStore::checkPicture(
                    upper, bytes, KeyPictureStore::IdentifierMatch::ignoringCase) == check);
    if (check == KeyPictureStore::PictureCheck::acceptable) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        reader.setAllocationLimit(8);
        const QImage image = reader.read();
        FUZZ_EXPECT(!image.isNull());
        FUZZ_EXPECT(image.width() <= KeyPictureStore::maxUploadSide &&
                    image.height() <= KeyPictureStore::maxUploadSide);
    }

    QBuffer art;
    art.setData(bytes);
    art.open(QIODevice::ReadOnly);
    const QImage cover = LiveMonitor::decodeArtwork(&art);
    if (!cover.isNull())
        FUZZ_EXPECT(renderSquarePNG(cover, LiveMonitor::artworkSide).has_value());
    return 0;
}
