#pragma once

// The one owner of every key layout: the default profile, the app profiles,
// which of them is current, and whether the current one follows the app in
// front. Loads them from the data folder at start-up and writes the whole
// library back after every change.

#include "model/KeypadProfile.h"
#include "model/ProfileList.h"

#include <QObject>

#include <functional>
#include <optional>

namespace vostrel {

class KeyPictureStore;
class Preferences;
class Workspace;

// The built-in app presets, as the store sees them. Passed in so the model does
// not depend on the preset catalogue.
struct PresetCatalogue
{
    // A ready-made profile for the app, or nothing when no preset matches.
    std::function<std::optional<KeypadProfile>(const QString& bundleID, qint64 columns,
                                               qint64 rows)>
        makeProfile;
    // Whether the app's preset offers a Recent Folders page; nothing when no
    // preset matches.
    std::function<std::optional<bool>(const QString& bundleID)> offersRecentFolders;
};

class ProfileStore final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(vostrel::KeypadProfile profile READ profile WRITE applyProfile NOTIFY profileChanged)
    Q_PROPERTY(QList<vostrel::KeypadProfile> appProfiles READ appProfiles NOTIFY appProfilesChanged)
    Q_PROPERTY(bool followsFrontmostApp READ followsFrontmostApp WRITE setFollowsFrontmostApp NOTIFY
                   followsFrontmostAppChanged)
    Q_PROPERTY(bool savesHeldBack READ savesHeldBack NOTIFY savesHeldBackChanged)

public:
    struct Library
    {
        KeypadProfile defaultProfile;
        QList<KeypadProfile> appProfiles;

        bool operator==(const Library&) const = default;
        static Library fromJson(const JsonReader& reader);
        QJsonObject toJson() const;
    };

    // Raised by decodeExportProfiles and importProfiles; text() is the
    // user-facing message.
    class ImportError
    {
    public:
        enum class Kind
        {
            unreadable, // not an export file
            empty,      // no profile in it that may be imported
            tooLarge,   // larger than maxExportFileSize
            notSaved,   // the library could not be written; nothing was imported
        };
        explicit ImportError(Kind kind, QString detail = {})
            : m_kind(kind), m_detail(std::move(detail))
        {}
        Kind kind() const { return m_kind; }
        QString text() const;

    private:
        Kind m_kind;
        QString m_detail;
    };

    // Something an import left out, and why (a user text).
    struct LeftOut
    {
        QString name; // the profile's name, or the picture's identifier
        QString reason;

        bool operator==(const LeftOut&) const = default;
    };

    // What an import took in and what it left out.
    struct ImportResult
    {
        qsizetype importedProfiles = 0;
        // Pictures written now or found already stored.
        qsizetype storedPictures = 0;
        QList<LeftOut> leftOutProfiles;
        QList<LeftOut> leftOutPictures;
    };

    static inline const QString libraryFileName = QStringLiteral("profiles.json");
    static inline const QString legacyFileName = QStringLiteral("profile.json");
    static inline const QString followsFrontmostAppKey = QStringLiteral("followsFrontmostApp");
    static inline const QString exportFormat = QStringLiteral("Vostrel Profiles");
    // The largest export file taken: room for 100 profiles whose keys each
    // carry a picture of their own (some 1,200 pictures of 200 KB, the size of
    // a 384-pixel photograph as PNG, in base64).
    static constexpr qint64 maxExportFileSize = 256 * 1024 * 1024;

    // Loads the library (see load order in the .cpp) and removes pictures
    // that no key uses.
    ProfileStore(Preferences& preferences, const Workspace& workspace, PresetCatalogue presets,
                 QObject* parent = nullptr);

    const KeypadProfile& profile() const { return m_profile; }
    const QList<KeypadProfile>& appProfiles() const { return m_appProfiles; }
    const std::optional<QString>& activeBundleID() const { return m_activeBundleID; }
    bool followsFrontmostApp() const { return m_followsFrontmostApp; }
    const KeypadProfile& defaultProfile() const { return m_defaultProfile; }
    // True while the library file could not be read and could not be set
    // aside either: nothing is written over it, so changes last only until
    // the program ends. Every save tries again to set it aside.
    bool savesHeldBack() const { return m_savesHeldBack; }

    // Raised after the current profile changed and was saved.
    std::function<void()> onChange;
    // Raised after the app profiles or followsFrontmostApp changed.
    std::function<void()> onListChange;

    // Makes `profile` the current profile; saves and raises onChange when it differs.
    void applyProfile(const KeypadProfile& profile);
    // Switches to the app profile for `bundleID`, or to the default profile.
    void activateProfile(const std::optional<QString>& bundleID);
    bool hasProfile(const QString& bundleID) const;
    void createProfile(const QString& bundleID, const QString& name);
    void deleteProfile(const QString& bundleID);
    void addRecentFoldersToProfile();
    void resizeGrid(qint64 columns, qint64 rows);
    QUuid addPage();
    QUuid addFolderPage();
    bool canDeletePage(const QUuid& pageID) const;
    void deletePage(const QUuid& pageID);
    std::optional<qsizetype> pageIndex(const QUuid& pageID) const;
    void setFollowsFrontmostApp(bool follows);
    ProfileList profileList() const;
    void save();

    // Export and import.
    QByteArray exportData(bool allProfiles) const; // throws EncodingError
    // The profiles of an export file that may be imported; those that may
    // not are added to `leftOut` (when given). Throws ImportError.
    static QList<KeypadProfile> decodeExportProfiles(const QByteArray& bytes,
                                                     QList<LeftOut>* leftOut = nullptr);
    static QHash<QString, QByteArray> decodeExportImages(const QByteArray& bytes);
    // Stores the pictures that pass the checks, merges the profiles into the
    // library and saves it. Throws ImportError (notSaved) when the library
    // cannot be written; the profiles in memory are then unchanged.
    ImportResult importProfiles(const QList<KeypadProfile>& profiles,
                                const QHash<QString, QByteArray>& pictures);
    // Why a profile may not enter the library, or nothing when it may.
    static std::optional<QString> importRefusal(const KeypadProfile& profile);

    static QString storageDirectory();

Q_SIGNALS:
    void profileChanged();
    void appProfilesChanged();
    void activeBundleIDChanged();
    void followsFrontmostAppChanged();
    void savesHeldBackChanged();
    // The library file was written.
    void saved();

private:
    void load();
    // Writes `library` as the library file; the reason when it could not.
    std::optional<QString> writeLibrary(const Library& library);
    // Moves an unreadable library file out of the way; false when it stays.
    bool setLibraryAside();
    void setSavesHeldBack(bool heldBack);
    void setProfileValue(const KeypadProfile& profile);
    void setActiveBundleID(const std::optional<QString>& bundleID);
    void setAppProfiles(QList<KeypadProfile> profiles);
    void writeBackProfile();
    void sortAppProfiles();
    const KeypadProfile* appProfile(const QString& bundleID) const;

    Preferences& m_preferences;
    const Workspace& m_workspace;
    PresetCatalogue m_presets;

    KeypadProfile m_profile;
    QList<KeypadProfile> m_appProfiles;
    std::optional<QString> m_activeBundleID;
    bool m_followsFrontmostApp = true;
    KeypadProfile m_defaultProfile;
    bool m_savesHeldBack = false;
};

} // namespace vostrel

Q_DECLARE_METATYPE(vostrel::KeypadProfile)
