#pragma once

// Key pictures: the "image:" pictures stored in the Images folder of the data
// folder, named after their content, and the app and file icons that "app:"
// and "file:" identifiers stand for.

#include <QByteArray>
#include <QCache>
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

    // What the checks of a picture from outside found, in the order they run.
    enum class PictureCheck
    {
        acceptable,
        tooManyBytes,    // more than maxUploadBytes
        wrongIdentifier, // the identifier is not makeImageID of the bytes
        notPNG,          // not a PNG picture that decodes
        tooLarge,        // wider or higher than maxUploadSide
    };

    // How an identifier from outside must match the one made from its bytes.
    enum class IdentifierMatch
    {
        exact,        // a device names its upload exactly as makeImageID does
        ignoringCase, // identifiers in profiles may carry upper-case digits
    };

    struct ImportedPicture
    {
        QString iconID;
        // The picture has no alpha channel: the key can be filled with it.
        bool opaque = false;
    };

    // App and file icons rendered for devices are kept up to this many bytes.
    static constexpr qsizetype defaultIconCacheBytes = 16 * 1024 * 1024;

    explicit KeyPictureStore(const Workspace& workspace,
                             qsizetype iconCacheBytes = defaultIconCacheBytes);

    // "image:" + the first 16 bytes of the SHA-256 of `bytes` in lower-case hex.
    static QString makeImageID(const QByteArray& bytes);
    static QSize pictureFitSize(int width, int height);
    // The Images folder of the data folder, created on every call.
    static QString picturesDirectory();
    // The file of a well-formed "image:" identifier (32 hex digits, either case).
    static std::optional<QString> pictureFilePath(const QString& iconID);
    // Digits of a well-formed "image:" identifier in lower case: the name of
    // its file, and what two identifiers of one picture have in common.
    static std::optional<QString> pictureDigits(const QString& iconID);
    // Whether two identifiers name the same stored picture (the digits
    // compare without regard to case, as the file names do).
    static bool isSamePicture(const QString& a, const QString& b);

    // Stores PNG bytes under their identifier unless a file is already there.
    // On failure, `error` (when given) says why.
    static bool savePicture(const QByteArray& png, const QString& iconID, QString* error = nullptr);
    // Checks a picture from a device and stores it: at most maxUploadBytes,
    // identifier exactly the one made from the content, a PNG of at most
    // maxUploadSide pixels a side. True when stored or already present.
    static bool storeDevicePicture(const QString& iconID, const QByteArray& bytes);
    // The checks of a picture from outside (a device or an export file),
    // without storing anything.
    static PictureCheck checkPicture(const QString& iconID, const QByteArray& bytes,
                                     IdentifierMatch match = IdentifierMatch::exact);
    // The user text for a picture refused by checkPicture.
    static QString refusalText(PictureCheck check);

    // Fits a picture chosen in the editor into maxPictureSide and stores it as PNG.
    static std::optional<ImportedPicture> importPicture(const QImage& image);
    static std::optional<QByteArray> normalizePicture(const QImage& image);
    static std::optional<QByteArray> renderIconPNG(const QImage& image);

    QImage iconImageForID(const QString& iconID) const;
    // PNG bytes for a device: stored pictures straight from disk, app and file
    // icons rendered and kept in a cache of bounded size (least recently
    // used out).
    std::optional<QByteArray> iconPNGForID(const QString& iconID);

    // Deletes every .png file in the Images folder that no identifier in
    // `inUse` names.
    static void removeUnreferencedPictures(const QSet<QString>& inUse);

private:
    const Workspace& m_workspace;
    QCache<QString, QByteArray> m_iconCache;
};

} // namespace vostrel
