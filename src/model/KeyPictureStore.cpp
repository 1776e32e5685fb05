/*
 * Keeps the pictures shown on keys. Editor pictures are fitted into maxPictureSide, encoded as
 * PNG, and saved in the Images folder under a name taken from the SHA-256 of the PNG bytes.
 * Pictures arriving from outside are checked before they are saved. "app:" and "file:" identifiers
 * are turned into icons by the Workspace. All PNG bytes handed to devices go through iconPNGForID,
 * which caches rendered icons per instance. removeUnreferencedPictures deletes stored files by
 * comparing the lower-case digits of an identifier with the file name.
 */
#include "model/KeyPictureStore.h"

#include "platform/DataLocation.h"
#include "platform/Workspace.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace vostrel {

namespace {

const QLatin1StringView imagePrefix("image:");
const QLatin1StringView appPrefix("app:");
const QLatin1StringView filePrefix("file:");

// Decoding never allocates more than this (in MiB): a 384 x 384 RGBA picture
// needs well under one.
constexpr int decodeAllocationLimitMiB = 8;

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// Writes the image into an in-memory buffer through the PNG writer. A failed write gives nothing
// rather than partial bytes.
std::optional<QByteArray> encodePNG(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

} // namespace

KeyPictureStore::KeyPictureStore(const Workspace& workspace) : m_workspace(workspace) {}

QString KeyPictureStore::makeImageID(const QByteArray& bytes)
{
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    // 16 digest bytes become 32 lower-case hex digits, which is exactly the form pictureDigits
    // accepts.
    return imagePrefix + QString::fromLatin1(digest.left(16).toHex());
}

QSize KeyPictureStore::pictureFitSize(int width, int height)
{
    // The 1 in the max keeps a 0 x 0 input from dividing by zero. It then becomes 1 x 1, because
    // scaled never returns less than 1.
    const double m = std::max({width, height, 1});
    // The scale is capped at 1, so pictures are only shrunk. For example, 768 x 512 gives s = 0.5
    // and a result of 384 x 256, while 100 x 50 stays 100 x 50. A 3840 x 10 strip gives 384 x 1
    // because of the minimum of one pixel.
    const double s = std::min(double(maxPictureSide) / m, 1.0);
    // std::round rounds halves away from zero.
    const auto scaled = [s](int v) { return std::max(int(std::round(v * s)), 1); };
    return QSize(scaled(width), scaled(height));
}

QString KeyPictureStore::picturesDirectory()
{
    return DataLocation::subdirectory(QStringLiteral("Images"));
}

std::optional<QString> KeyPictureStore::pictureDigits(const QString& iconID)
{
    if (!iconID.startsWith(imagePrefix))
        return std::nullopt;
    const QStringView digits = QStringView(iconID).mid(imagePrefix.size());
    if (digits.size() != 32)
        return std::nullopt;
    for (const QChar c : digits) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    }
    // Lower-casing makes both spellings of the same identifier map to one file name.
    return digits.toString().toLower();
}

std::optional<QString> KeyPictureStore::pictureFilePath(const QString& iconID)
{
    const std::optional<QString> digits = pictureDigits(iconID);
    if (!digits)
        return std::nullopt;
    return picturesDirectory() + u'/' + *digits + QStringLiteral(".png");
}

bool KeyPictureStore::savePicture(const QByteArray& png, const QString& iconID)
{
    const std::optional<QString> path = pictureFilePath(iconID);
    if (!path)
        return false;
    // Files are named after their content, so an existing file is taken as the same picture and is
    // left untouched.
    if (QFileInfo::exists(*path))
        return true;
    return DataLocation::writeFileAtomically(*path, png);
}

bool KeyPictureStore::isAcceptablePicture(const QString& iconID, const QByteArray& bytes)
{
    if (bytes.size() > maxUploadBytes)
        return false;
    // The identifier is compared exactly with makeImageID's lower-case form. Only a lower-case
    // identifier that hashes to these exact bytes passes.
    if (makeImageID(bytes) != iconID)
        return false;
    // Only PNG is stored under a .png name. The declared size is read from the
    // header before anything is decoded, and decoding itself is capped.
    if (!bytes.startsWith(pngSignature))
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAllocationLimit(decodeAllocationLimitMiB);
    // Only the header is needed to answer this, so nothing has been decoded yet.
    if (!reader.canRead())
        return false;
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() > maxUploadSide ||
        declared.height() > maxUploadSide)
        return false;
    // The decoded size is checked again in case it differs from the size declared in the header.
    const QImage image = reader.read();
    return !image.isNull() && image.width() <= maxUploadSide && image.height() <= maxUploadSide;
}

bool KeyPictureStore::storeDevicePicture(const QString& iconID, const QByteArray& bytes)
{
    // The checks run first, so nothing is written for rejected bytes.
    return isAcceptablePicture(iconID, bytes) && savePicture(bytes, iconID);
}

std::optional<QByteArray> KeyPictureStore::normalizePicture(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const QSize target = pictureFitSize(image.width(), image.height());
    // A null canvas means the allocation failed.
    QImage canvas(target, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    // The transparent background lets the source's alpha come through when the image is drawn over
    // it.
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), target), image);
    }
    return encodePNG(canvas);
}

std::optional<KeyPictureStore::ImportedPicture> KeyPictureStore::importPicture(const QImage& image)
{
    const std::optional<QByteArray> png = normalizePicture(image);
    if (!png)
        return std::nullopt;
    // The identifier is taken from the normalized PNG, not the source image. It therefore matches
    // the stored bytes, just as isAcceptablePicture would recompute it.
    const QString id = makeImageID(*png);
    if (!savePicture(*png, id))
        return std::nullopt;
    // Opaque means the source has no alpha channel at all, not that every
    // pixel happens to be opaque.
    return ImportedPicture{id, !image.hasAlphaChannel()};
}

std::optional<QByteArray> renderSquarePNG(const QImage& picture, int side)
{
    if (picture.isNull() || side <= 0)
        return std::nullopt;
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is stretched to fill the whole square, so its aspect ratio is not preserved.
        painter.drawImage(QRect(0, 0, side, side), picture);
    }
    return encodePNG(canvas);
}

std::optional<QByteArray> KeyPictureStore::renderIconPNG(const QImage& image)
{
    return renderSquarePNG(image, iconSide);
}

QImage KeyPictureStore::iconImageForID(const QString& iconID) const
{
    if (iconID.startsWith(imagePrefix)) {
        const std::optional<QString> path = pictureFilePath(iconID);
        if (!path)
            return {};
        // Stored pictures are read back under the same allocation cap as uploads.
        QImageReader reader(*path);
        reader.setAllocationLimit(decodeAllocationLimitMiB);
        return reader.read();
    }
    const QSize size(iconSide, iconSide);
    // Whatever follows the prefix is passed unchanged to the Workspace.
    if (iconID.startsWith(appPrefix))
        return m_workspace.applicationIcon(iconID.mid(appPrefix.size()), size);
    if (iconID.startsWith(filePrefix))
        return m_workspace.fileIcon(iconID.mid(filePrefix.size()), size);
    // An identifier with any other prefix has no picture.
    return {};
}

std::optional<QByteArray> KeyPictureStore::iconPNGForID(const QString& iconID)
{
    if (iconID.startsWith(imagePrefix)) {
        const std::optional<QString> path = pictureFilePath(iconID);
        if (!path)
            return std::nullopt;
        // Stored pictures are returned as the bytes on disk, without re-rendering or caching.
        return DataLocation::readFile(*path);
    }
    // The cache is keyed by the full identifier. Failed lookups are never inserted, so they are
    // retried on the next call.
    if (const auto it = m_iconCache.constFind(iconID); it != m_iconCache.constEnd())
        return *it;
    const QImage image = iconImageForID(iconID);
    if (image.isNull())
        return std::nullopt;
    const std::optional<QByteArray> png = renderIconPNG(image);
    if (!png)
        return std::nullopt;
    m_iconCache.insert(iconID, *png);
    return png;
}

void KeyPictureStore::removeUnreferencedPictures(const QSet<QString>& inUse)
{
    QSet<QString> kept;
    for (const QString& id : inUse) {
        if (const std::optional<QString> digits = pictureDigits(id))
            kept.insert(*digits);
    }
    QDir folder(picturesDirectory());
    // Hidden and system files are listed as well, so they are also removed when unreferenced.
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : entries) {
        if (!name.endsWith(QStringLiteral(".png")))
            continue;
        // A .png file whose name is not the lower-case digits of some identifier in use is
        // deleted. An empty inUse therefore removes every .png file, while other files are left
        // alone.
        if (!kept.contains(name.chopped(4)))
            folder.remove(name);
    }
}

} // namespace vostrel
