#pragma once

// Key pictures: the "image:" pictures stored in the Images folder of the data
// folder, named after their content, and the app and file icons that "app:"
// and "file:" identifiers stand for.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

#include <optional>

namespace vostrel {

class Workspace;

// The picture stretched onto a transparent side x side square, as PNG;
// nothing when it cannot be drawn or encoded.
std::optional<QByteArray> renderSquarePNG(const QImage& picture, int side);

class KeyPictureStore final
{
public:
    // Longest side of a picture stored from the editor (never enlarged).
    static constexpr int maxPictureSide = 384;
    // Largest picture a device (or an export file) may hand over.
    static constexpr qsizetype maxUploadBytes = 1'500'000;
    static constexpr int maxUploadSide = 384;
    // App and file icons are rendered at this size for devices.
    static constexpr int iconSide = 256;

    struct ImportedPicture
    {
        QString iconID;
        // The picture has no alpha channel: the key can be filled with it.
        bool opaque = false;
    };

    explicit KeyPictureStore(const Workspace& workspace);

    // "image:" + the first 16 bytes of the SHA-256 of `bytes` in lower-case hex.
    static QString makeImageID(const QByteArray& bytes);
    static QSize pictureFitSize(int width, int height);
    // The Images folder of the data folder, created on every call.
    static QString picturesDirectory();
    // The file of a well-formed "image:" identifier (32 hex digits, either case).
    static std::optional<QString> pictureFilePath(const QString& iconID);
    // Digits of a well-formed "image:" identifier in lower case.
    static std::optional<QString> pictureDigits(const QString& iconID);

    // Stores PNG bytes under their identifier unless a file is already there.
    static bool savePicture(const QByteArray& png, const QString& iconID);
    // Checks a picture from outside (a device or an export file) and stores
    // it: at most maxUploadBytes, identifier matching the content, a PNG of at
    // most maxUploadSide pixels a side. True when stored or already present.
    static bool storeDevicePicture(const QString& iconID, const QByteArray& bytes);
    // The checks of storeDevicePicture without storing anything.
    static bool isAcceptablePicture(const QString& iconID, const QByteArray& bytes);

    // Fits a picture chosen in the editor into maxPictureSide and stores it as PNG.
    static std::optional<ImportedPicture> importPicture(const QImage& image);
    static std::optional<QByteArray> normalizePicture(const QImage& image);
    static std::optional<QByteArray> renderIconPNG(const QImage& image);

    QImage iconImageForID(const QString& iconID) const;
    // PNG bytes for a device: stored pictures straight from disk, app and file
    // icons rendered once and cached for the life of the process.
    std::optional<QByteArray> iconPNGForID(const QString& iconID);

    // Deletes every .png file in the Images folder that no identifier in
    // `inUse` names.
    static void removeUnreferencedPictures(const QSet<QString>& inUse);

private:
    const Workspace& m_workspace;
    QHash<QString, QByteArray> m_iconCache;
};

} // namespace vostrel
