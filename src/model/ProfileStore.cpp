/*
 * Keeps the default profile, the app profiles, the profile currently shown and the bundle
 * identifier of the active slot, and mirrors them to a JSON library file. The constructor loads
 * that file and falls back first to a legacy single-profile file, then to a made-up default. An
 * unreadable library is renamed aside, and saves are held back if the rename fails. Edits copy the
 * shown profile, change the copy and pass it to applyProfile, which writes it back into the active
 * slot and saves the whole library. Export and import use a JSON document that may carry stored
 * pictures as base64, and import writes the merged library before anything in memory changes.
 */
#include "model/ProfileStore.h"

#include "model/KeyPictureStore.h"
#include "platform/DataLocation.h"
#include "platform/FileSnapshot.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cctype>

Q_LOGGING_CATEGORY(lcProfiles, "vostrel.profiles")

namespace vostrel {

namespace {

// Wraps readArray in a plain function so that it can be passed as the reader for a required key.
QList<KeypadProfile> readProfileArray(const JsonReader& r)
{
    return readArray(r, KeypadProfile::fromJson);
}

QJsonArray writeProfileArray(const QList<KeypadProfile>& profiles)
{
    QJsonArray out;
    for (const KeypadProfile& p : profiles)
        out.append(p.toJson());
    return out;
}

// The export document. "version" must be an integer but is not examined.
struct ExportFile
{
    QString format;
    qint64 version = 1;
    QList<KeypadProfile> profiles;
    // Left empty when the document has no "images" key; toJson writes the key only when this holds
    // a value.
    std::optional<QHash<QString, QByteArray>> images;

    // The format string is only read here; decodeExportProfiles compares it against exportFormat.
    static ExportFile fromJson(const JsonReader& reader)
    {
        const JsonObjectReader o(reader.value(), reader.path());
        ExportFile file;
        file.format = o.string(QLatin1StringView("format"));
        file.version = o.integer<qint64>(QLatin1StringView("version"));
        file.profiles = o.required(QLatin1StringView("profiles"), readProfileArray);
        file.images = o.optional(QLatin1StringView("images"), [](const JsonReader& r) {
            const QJsonObject object = r.object();
            QHash<QString, QByteArray> images;
            for (auto it = object.begin(); it != object.end(); ++it) {
                const QByteArray key = it.key().toUtf8();
                // The path is extended by the image's key, so a failure while reading that value
                // reports where it happened.
                const JsonPath path = r.path().key(QLatin1StringView(key));
                const QJsonValue value = it.value();
                images.insert(it.key(), JsonReader(value, path).base64());
            }
            return images;
        });
        return file;
    }

    QJsonObject toJson() const
    {
        QJsonObject o{{QStringLiteral("format"), format},
                      {QStringLiteral("version"), QJsonValue(version)},
                      {QStringLiteral("profiles"), writeProfileArray(profiles)}};
        if (images) {
            QJsonObject map;
            for (auto it = images->begin(); it != images->end(); ++it)
                map.insert(it.key(), json::base64(it.value()));
            o.insert(QStringLiteral("images"), map);
        }
        return o;
    }
};

// Turns a DecodingError into an empty result; any other exception still propagates to the caller.
template <typename T>
std::optional<T> decodeFile(const QByteArray& bytes)
{
    try {
        return decodeDocument<T>(bytes);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// Both bounds are inclusive on each axis.
bool isWithinGridLimits(const KeypadProfile& p)
{
    return p.columns >= KeypadProfile::minColumns && p.columns <= KeypadProfile::maxColumns &&
           p.rows >= KeypadProfile::minRows && p.rows <= KeypadProfile::maxRows;
}

QString libraryPath()
{
    return ProfileStore::storageDirectory() + u'/' + ProfileStore::libraryFileName;
}

// The names under which unreadable libraries are set aside.
QString asidePattern()
{
    // For a library file named profiles.json this gives "profiles.unreadable-*.json", which
    // matches every name that asideName builds.
    const QFileInfo info(ProfileStore::libraryFileName);
    return info.completeBaseName() + QStringLiteral(".unreadable-*.") + info.suffix();
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Adds to `named` each of `stored` (picture file names, lower-case digits)
// whose digits appear anywhere in `text`, in either case: the pictures a
// library that could not be read may still use, whatever became of the JSON
// around their identifiers.
void collectNamedPictures(QByteArrayView text, const QSet<QByteArray>& stored, QSet<QString>& named)
{
    // Picture digits are 32 hexadecimal characters long.
    constexpr qsizetype length = 32;
    // With no stored pictures nothing could match, so the text is not scanned.
    if (stored.isEmpty())
        return;
    char window[length];
    qsizetype run = 0; // hexadecimal digits in a row so far
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isHexDigit(text[i])) {
            run = 0;
            continue;
        }
        // Once a run of hex digits reaches 32, each further digit tests the last 32. A run of 40
        // digits therefore tests 9 overlapping windows, so a longer run still finds an identifier
        // buried in it.
        if (++run < length)
            continue;
        for (qsizetype k = 0; k < length; ++k)
            window[k] = char(std::tolower(static_cast<unsigned char>(text[i - length + 1 + k])));
        // Wraps the window without copying; QString::fromLatin1 copies the bytes before the next
        // iteration overwrites the window.
        const QByteArray digits = QByteArray::fromRawData(window, length);
        if (stored.contains(digits))
            named.insert(QString::fromLatin1(digits));
    }
}

// The digits of every picture file in the picture folder.
QSet<QByteArray> storedPictureNames()
{
    QSet<QByteArray> names;
    const QStringList files = QDir(KeyPictureStore::picturesDirectory())
                                  .entryList({QStringLiteral("*.png")}, QDir::Files);
    for (const QString& file : files) {
        // The ".png" is chopped off and "image:" put in front to rebuild the picture identifier
        // that pictureDigits accepts. Files that give no digits are skipped.
        if (const std::optional<QString> digits =
                KeyPictureStore::pictureDigits(QStringLiteral("image:") + file.chopped(4)))
            names.insert(digits->toLatin1());
    }
    return names;
}

QList<KeypadProfile> sortedByName(QList<KeypadProfile> profiles)
{
    // Case-insensitive, runs of digits by value: the file browser's order.
    // Qt compares code points in the C locale, so that one collates as English.
    const QLocale system = QLocale::system();
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A stable sort keeps the existing order for names the collator calls equal, such as "Mail"
    // and "mail".
    std::stable_sort(profiles.begin(), profiles.end(),
                     [&collator](const KeypadProfile& a, const KeypadProfile& b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
    return profiles;
}

// A free name beside `path` for a file that has to be set aside.
QString asideName(const QString& path)
{
    const QFileInfo info(path);
    // The stamp only has a resolution of seconds. A second set-aside within the same second gets
    // "-1" before the suffix, the next one "-2", and so on until a name is free.
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate;
    for (int n = 0;; ++n) {
        candidate = info.absolutePath() + u'/' + info.completeBaseName() +
                    QStringLiteral(".unreadable-") + stamp +
                    (n ? u'-' + QString::number(n) : QString()) + u'.' + info.suffix();
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

} // namespace

// Both keys are required, so a library missing either one fails to decode as a whole.
ProfileStore::Library ProfileStore::Library::fromJson(const JsonReader& reader)
{
    const JsonObjectReader o(reader.value(), reader.path());
    return Library{o.required(QLatin1StringView("defaultProfile"), KeypadProfile::fromJson),
                   o.required(QLatin1StringView("appProfiles"), readProfileArray)};
}

QJsonObject ProfileStore::Library::toJson() const
{
    return QJsonObject{{QStringLiteral("defaultProfile"), defaultProfile.toJson()},
                       {QStringLiteral("appProfiles"), writeProfileArray(appProfiles)}};
}

QString ProfileStore::ImportError::text() const
{
    // Kind::unreadable breaks out of the switch and shares the general message at the end with any
    // kind not listed.
    switch (m_kind) {
    case Kind::unreadable:
        break;
    case Kind::empty:
        return QCoreApplication::translate("Vostrel", "The file contains no profiles.");
    case Kind::tooLarge:
        return QCoreApplication::translate("Vostrel",
                                           "The file is too large to be a Vostrel profile export.");
    case Kind::notSaved:
        return QCoreApplication::translate("Vostrel", "The profiles could not be saved: %1")
            .arg(m_detail);
    }
    return QCoreApplication::translate("Vostrel", "The file is not a Vostrel profile export.");
}

ProfileStore::ProfileStore(Preferences& preferences, const Workspace& workspace,
                           PresetCatalogue presets, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_workspace(workspace),
      m_presets(std::move(presets))
{
    // The store holds profiles as soon as it is constructed; the active bundle identifier is not
    // restored by load.
    load();
}

QString ProfileStore::storageDirectory()
{
    return DataLocation::directory();
}

void ProfileStore::load()
{
    // When the preference has never been stored, the store follows the frontmost app.
    m_followsFrontmostApp = m_preferences.boolValue(followsFrontmostAppKey).value_or(true);

    const QString folder = storageDirectory();
    // Pictures are pruned only when every profile that might name them has been read.
    bool cleanUpPictures = true;
    std::optional<Library> library;

    if (QFileInfo::exists(libraryPath())) {
        // A snapshot rather than a mapping of the file: another program that
        // truncates the file meanwhile cannot pull the pages out from under
        // the parser.
        const FileSnapshot snapshot = FileSnapshot::take(libraryPath());
        // A snapshot that could not be read leaves library empty, so the file is handled as
        // unreadable. The raw-data wrapper does not copy, which holds because the snapshot
        // outlives the decode.
        if (snapshot.isRead()) {
            const QByteArrayView bytes = snapshot.bytes();
            library = decodeFile<Library>(QByteArray::fromRawData(bytes.data(), bytes.size()));
        }
        if (!library) {
            // Never let the fallback overwrite what the user had: set the file
            // aside, and keep every picture since its keys are unknown.
            cleanUpPictures = false;
            // When the rename fails, saves stay held back, and writeLibrary retries the set-aside
            // before every write.
            if (!setLibraryAside()) {
                m_savesHeldBack = true;
                qCWarning(lcProfiles) << "Could not read or set aside" << libraryPath()
                                      << "- changes will not be saved";
            }
        }
    }
    // The legacy file is consulted whenever no library was decoded, including right after an
    // unreadable one was set aside.
    if (!library) {
        if (const std::optional<QByteArray> bytes =
                DataLocation::readFile(folder + u'/' + legacyFileName)) {
            if (std::optional<KeypadProfile> single = decodeFile<KeypadProfile>(*bytes))
                library = Library{*single, {}};
        }
    }
    if (!library)
        library = Library{KeypadProfile::makeDefault(), {}};

    m_defaultProfile = library->defaultProfile;
    m_appProfiles = library->appProfiles;
    // The shown profile starts as the default one.
    m_profile = m_defaultProfile;

    if (cleanUpPictures) {
        QSet<QString> digits;
        const auto collect = [&digits](const KeypadProfile& p) {
            for (const KeypadPage& page : p.pages) {
                for (const KeypadButton& b : page.buttons) {
                    // Only button icons whose identifiers yield picture digits count as
                    // references.
                    if (const std::optional<QString> d =
                            b.iconID ? KeyPictureStore::pictureDigits(*b.iconID) : std::nullopt)
                        digits.insert(*d);
                }
            }
        };
        collect(m_defaultProfile);
        for (const KeypadProfile& p : std::as_const(m_appProfiles))
            collect(p);
        // A library set aside on an earlier launch may be mended and brought
        // back by hand: the pictures it names stay.
        const QStringList aside = QDir(folder).entryList({asidePattern()}, QDir::Files);
        // The picture folder is listed only when there are set-aside files to check against it.
        const QSet<QByteArray> stored = aside.isEmpty() ? QSet<QByteArray>() : storedPictureNames();
        for (const QString& name : aside) {
            const FileSnapshot snapshot = FileSnapshot::take(folder + u'/' + name);
            if (!snapshot.isRead()) {
                // Its pictures cannot be told apart from the others: keep all.
                cleanUpPictures = false;
                break;
            }
            collectNamedPictures(snapshot.bytes(), stored, digits);
        }
        if (cleanUpPictures) {
            QSet<QString> referenced;
            // Digits are turned back into "image:" identifiers, the form that
            // removeUnreferencedPictures compares against.
            for (const QString& d : std::as_const(digits))
                referenced.insert(QStringLiteral("image:") + d);
            KeyPictureStore::removeUnreferencedPictures(referenced);
        }
    }
}

bool ProfileStore::setLibraryAside()
{
    const QString path = libraryPath();
    // A missing library counts as set aside, so the next save may write a new one.
    if (!QFileInfo::exists(path)) {
        setSavesHeldBack(false);
        return true;
    }
    const QString aside = asideName(path);
    // On failure, savesHeldBack is left as it was.
    if (!QFile::rename(path, aside))
        return false;
    qCWarning(lcProfiles) << "Could not read" << path << "- kept it as" << aside;
    setSavesHeldBack(false);
    return true;
}

void ProfileStore::setSavesHeldBack(bool heldBack)
{
    // The signal fires only on a real change; setProfileValue, setActiveBundleID and
    // setAppProfiles follow the same rule.
    if (m_savesHeldBack == heldBack)
        return;
    m_savesHeldBack = heldBack;
    Q_EMIT savesHeldBackChanged();
}

void ProfileStore::setProfileValue(const KeypadProfile& profile)
{
    if (m_profile == profile)
        return;
    m_profile = profile;
    Q_EMIT profileChanged();
}

void ProfileStore::setActiveBundleID(const std::optional<QString>& bundleID)
{
    if (m_activeBundleID == bundleID)
        return;
    m_activeBundleID = bundleID;
    Q_EMIT activeBundleIDChanged();
}

void ProfileStore::setAppProfiles(QList<KeypadProfile> profiles)
{
    if (m_appProfiles == profiles)
        return;
    m_appProfiles = std::move(profiles);
    Q_EMIT appProfilesChanged();
}

// An unchanged profile returns early, so it neither saves nor calls onChange. The order matters:
// the value is set, copied into its slot, then the library is saved with that slot and the
// listener is told.
void ProfileStore::applyProfile(const KeypadProfile& profile)
{
    if (m_profile == profile)
        return;
    setProfileValue(profile);
    writeBackProfile();
    save();
    if (onChange)
        onChange();
}

void ProfileStore::writeBackProfile()
{
    // When the active identifier matches no app profile, the profile lands in the default slot.
    if (m_activeBundleID) {
        for (KeypadProfile& p : m_appProfiles) {
            if (p.appBundleID == m_activeBundleID) {
                p = m_profile;
                return;
            }
        }
    }
    m_defaultProfile = m_profile;
}

// Returns the first match as a pointer into m_appProfiles, which is valid only until that list is
// next changed.
const KeypadProfile* ProfileStore::appProfile(const QString& bundleID) const
{
    for (const KeypadProfile& p : m_appProfiles) {
        if (p.appBundleID == bundleID)
            return &p;
    }
    return nullptr;
}

void ProfileStore::activateProfile(const std::optional<QString>& bundleID)
{
    // An identifier without a profile resolves to the default profile, so activating it while the
    // default is active does nothing.
    const KeypadProfile* target = bundleID ? appProfile(*bundleID) : nullptr;
    const std::optional<QString> newActive =
        target ? target->appBundleID : std::optional<QString>();
    if (newActive == m_activeBundleID)
        return;
    // Copy before the active slot moves: the target lives in m_appProfiles.
    const KeypadProfile next = target ? *target : m_defaultProfile;
    // The active identifier moves first. applyProfile then writes next back into the new slot,
    // where it is unchanged; in the other order the old slot would be overwritten with the
    // target's content.
    setActiveBundleID(newActive);
    applyProfile(next);
}

bool ProfileStore::hasProfile(const QString& bundleID) const
{
    return appProfile(bundleID) != nullptr;
}

void ProfileStore::createProfile(const QString& bundleID, const QString& name)
{
    // An existing profile is activated instead of being created twice.
    if (hasProfile(bundleID)) {
        activateProfile(bundleID);
        return;
    }

    std::optional<KeypadProfile> preset;
    // The preset is built at the default profile's grid size; without a preset, the new profile
    // copies the default one.
    if (m_presets.makeProfile)
        preset = m_presets.makeProfile(bundleID, m_defaultProfile.columns, m_defaultProfile.rows);
    KeypadProfile created = preset ? *preset : m_defaultProfile;

    if (!m_workspace.documentTypes(bundleID).isEmpty()) {
        const std::optional<bool> offers =
            m_presets.offersRecentFolders ? m_presets.offersRecentFolders(bundleID) : std::nullopt;
        // Recent folders are added for apps that have document types, unless the catalogue answers
        // false; no answer counts as yes.
        if (!offers || *offers)
            created.addRecentFolders(preset.has_value());
    }

    // A fresh id, the name and the bundle identifier replace whatever the preset or the default
    // copy carried.
    created.id = QUuid::createUuid();
    created.name = name;
    created.appBundleID = bundleID;

    m_appProfiles.append(created);
    Q_EMIT appProfilesChanged();
    sortAppProfiles();
    // The new profile is saved before activation. activateProfile saves again through applyProfile
    // when the shown profile changes.
    save();
    activateProfile(bundleID);
    if (onListChange)
        onListChange();
}

void ProfileStore::sortAppProfiles()
{
    setAppProfiles(sortedByName(m_appProfiles));
}

void ProfileStore::deleteProfile(const QString& bundleID)
{
    // Switching to the default first keeps writeBackProfile from writing into the slot about to be
    // removed.
    if (m_activeBundleID == bundleID)
        activateProfile(std::nullopt);
    QList<KeypadProfile> kept;
    // Removes every profile with this identifier. An unknown identifier still emits the signal and
    // saves.
    for (const KeypadProfile& p : m_appProfiles) {
        if (p.appBundleID != bundleID)
            kept.append(p);
    }
    m_appProfiles = std::move(kept);
    Q_EMIT appProfilesChanged();
    save();
    if (onListChange)
        onListChange();
}

void ProfileStore::addRecentFoldersToProfile()
{
    // Applies only to an app profile that does not already use recent folders.
    if (!m_profile.appBundleID || m_profile.usesRecentFolders())
        return;
    KeypadProfile copy = m_profile;
    copy.addRecentFolders(false);
    applyProfile(copy);
}

void ProfileStore::resizeGrid(qint64 columns, qint64 rows)
{
    // Every caller offers only grids within the limits; a grid outside them
    // would be unusable on a device, so it is never saved.
    if (columns < KeypadProfile::minColumns || columns > KeypadProfile::maxColumns ||
        rows < KeypadProfile::minRows || rows > KeypadProfile::maxRows)
        return;
    KeypadProfile copy = m_profile;
    copy.columns = columns;
    copy.rows = rows;
    // The pages are rearranged for the new grid size before the result is applied.
    copy.repaginate();
    applyProfile(copy);
}

QUuid ProfileStore::addPage()
{
    // Folders are not counted: with two regular pages the new one is named "Page 3".
    const qint64 number = m_profile.regularPages().size() + 1;
    KeypadPage page;
    page.id = QUuid::createUuid();
    page.name = QCoreApplication::translate("Vostrel", "Page %1").arg(number);
    page.isFolder = false;
    KeypadProfile copy = m_profile;
    copy.pages.append(page);
    applyProfile(copy);
    return page.id;
}

QUuid ProfileStore::addFolderPage()
{
    KeypadProfile copy = m_profile;
    const QUuid id = copy.appendFolderPage(QUuid::createUuid(), std::nullopt);
    applyProfile(copy);
    return id;
}

bool ProfileStore::canDeletePage(const QUuid& pageID) const
{
    const std::optional<qsizetype> index = pageIndex(pageID);
    if (!index)
        return false;
    if (m_profile.pages.at(*index).isFolder)
        return true;
    // A regular page can be deleted only while another regular page remains, which keeps the
    // condition that importRefusal demands.
    return m_profile.regularPages().size() >= 2;
}

void ProfileStore::deletePage(const QUuid& pageID)
{
    if (!canDeletePage(pageID))
        return;
    KeypadProfile copy = m_profile;
    copy.pages.removeIf([&pageID](const KeypadPage& p) { return p.id == pageID; });
    applyProfile(copy);
}

std::optional<qsizetype> ProfileStore::pageIndex(const QUuid& pageID) const
{
    for (qsizetype i = 0; i < m_profile.pages.size(); ++i) {
        if (m_profile.pages.at(i).id == pageID)
            return i;
    }
    return std::nullopt;
}

void ProfileStore::setFollowsFrontmostApp(bool follows)
{
    if (m_followsFrontmostApp != follows) {
        m_followsFrontmostApp = follows;
        Q_EMIT followsFrontmostAppChanged();
    }
    // The preference is written and onListChange runs even when the value did not change.
    m_preferences.setValue(followsFrontmostAppKey, follows);
    if (onListChange)
        onListChange();
}

ProfileList ProfileStore::profileList() const
{
    ProfileList list;
    list.followsFrontmostApp = m_followsFrontmostApp;
    list.activeBundleID = m_activeBundleID;
    // App profiles without a bundle identifier are skipped; the order is the stored one.
    for (const KeypadProfile& p : m_appProfiles) {
        if (p.appBundleID)
            list.apps.append({*p.appBundleID, p.name});
    }
    return list;
}

void ProfileStore::save()
{
    // A failed save leaves the state in memory as it is; the next save writes
    // it all.
    writeLibrary(Library{m_defaultProfile, m_appProfiles});
}

std::optional<QString> ProfileStore::writeLibrary(const Library& library)
{
    // The returned text is an error message; an empty result means the library was written. The
    // saved signal fires only after the atomic write succeeds.
    if (m_savesHeldBack && !setLibraryAside())
        return QCoreApplication::translate(
                   "Vostrel", "the profile library %1 could not be read and is left as it is")
            .arg(libraryPath());
    QByteArray bytes;
    try {
        bytes = encodeDocument(library, JsonFormat::indented);
    } catch (const EncodingError& e) {
        return e.description();
    }
    QString error;
    if (!DataLocation::writeFileAtomically(libraryPath(), bytes, DataLocation::privateFile, &error))
        return error;
    Q_EMIT saved();
    return std::nullopt;
}

QByteArray ProfileStore::exportData(bool allProfiles) const
{
    ExportFile file;
    file.format = exportFormat;
    file.version = 1;
    // With allProfiles the default profile comes first, followed by the app profiles in their
    // stored order; otherwise only the shown profile is exported.
    if (allProfiles) {
        file.profiles.append(m_defaultProfile);
        file.profiles.append(m_appProfiles);
    } else {
        file.profiles.append(m_profile);
    }

    // One entry per stored picture, under the identifier as the first key
    // that uses it writes it.
    QHash<QString, QByteArray> images;
    // Tracked by digits rather than identifiers, so identifiers that differ only in case export
    // one picture. A picture whose file cannot be read is left out but still marked as done.
    QSet<QString> exported;
    for (const KeypadProfile& p : std::as_const(file.profiles)) {
        for (const KeypadPage& page : p.pages) {
            for (const KeypadButton& b : page.buttons) {
                const std::optional<QString> digits =
                    b.iconID ? KeyPictureStore::pictureDigits(*b.iconID) : std::nullopt;
                if (!digits || exported.contains(*digits))
                    continue;
                exported.insert(*digits);
                if (const std::optional<QByteArray> bytes =
                        DataLocation::readFile(*KeyPictureStore::pictureFilePath(*b.iconID)))
                    images.insert(*b.iconID, *bytes);
            }
        }
    }
    // Without pictures the "images" key is omitted altogether.
    if (!images.isEmpty())
        file.images = std::move(images);
    return encodeDocument(file, JsonFormat::indented);
}

std::optional<QString> ProfileStore::importRefusal(const KeypadProfile& profile)
{
    // The checks run in this order, and only the first failure is reported.
    if (!isWithinGridLimits(profile))
        return QCoreApplication::translate("Vostrel",
                                           "Its grid of %1 × %2 keys is outside the limits of "
                                           "%3 to %4 columns and %5 to %6 rows.")
            .arg(profile.columns)
            .arg(profile.rows)
            .arg(KeypadProfile::minColumns)
            .arg(KeypadProfile::maxColumns)
            .arg(KeypadProfile::minRows)
            .arg(KeypadProfile::maxRows);
    if (profile.regularPages().isEmpty())
        return QCoreApplication::translate("Vostrel", "It has no page besides folders.");
    if (!profile.fitsInOneMessage())
        return QCoreApplication::translate("Vostrel", "It is too large to be sent to a device.");
    return std::nullopt;
}

QList<KeypadProfile> ProfileStore::decodeExportProfiles(const QByteArray& bytes,
                                                        QList<LeftOut>* leftOut)
{
    // The size is checked before parsing. A document that decodes but names another format counts
    // as unreadable.
    if (bytes.size() > maxExportFileSize)
        throw ImportError(ImportError::Kind::tooLarge);
    const std::optional<ExportFile> file = decodeFile<ExportFile>(bytes);
    if (!file || file->format != exportFormat)
        throw ImportError(ImportError::Kind::unreadable);
    QList<KeypadProfile> kept;
    for (const KeypadProfile& p : file->profiles) {
        // Refused profiles are reported only when the caller passes a list; if all of them are
        // refused, the import fails as empty.
        if (const std::optional<QString> refusal = importRefusal(p)) {
            if (leftOut)
                leftOut->append({p.name, *refusal});
        } else {
            kept.append(p);
        }
    }
    if (kept.isEmpty())
        throw ImportError(ImportError::Kind::empty);
    return kept;
}

QHash<QString, QByteArray> ProfileStore::decodeExportImages(const QByteArray& bytes)
{
    // Every failure gives an empty map without reporting an error. The document is parsed again
    // here, separately from decodeExportProfiles.
    if (bytes.size() > maxExportFileSize)
        return {};
    const std::optional<ExportFile> file = decodeFile<ExportFile>(bytes);
    if (!file || !file->images)
        return {};
    return *file->images;
}

ProfileStore::ImportResult ProfileStore::importProfiles(const QList<KeypadProfile>& profiles,
                                                        const QHash<QString, QByteArray>& pictures)
{
    ImportResult result;

    // Pictures from a file get the checks of a device upload; identifiers in
    // profiles may carry upper-case digits, which name the same file.
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
        const KeyPictureStore::PictureCheck check = KeyPictureStore::checkPicture(
            it.key(), it.value(), KeyPictureStore::IdentifierMatch::ignoringCase);
        if (check != KeyPictureStore::PictureCheck::acceptable) {
            result.leftOutPictures.append({it.key(), KeyPictureStore::refusalText(check)});
            continue;
        }
        QString error;
        if (KeyPictureStore::savePicture(it.value(), it.key(), &error))
            ++result.storedPictures;
        else
            result.leftOutPictures.append(
                {it.key(),
                 QCoreApplication::translate("Vostrel", "The picture could not be saved: %1")
                     .arg(error)});
    }
    // Sorting by name gives the report a fixed order, since hash iteration order is unspecified.
    std::sort(result.leftOutPictures.begin(), result.leftOutPictures.end(),
              [](const LeftOut& a, const LeftOut& b) { return a.name < b.name; });

    // The merged library is written before anything in memory changes: an
    // import that cannot be saved changes nothing.
    Library next{m_defaultProfile, m_appProfiles};
    for (const KeypadProfile& p : profiles) {
        // Profiles are checked again here, since the caller may pass any list.
        if (const std::optional<QString> refusal = importRefusal(p)) {
            result.leftOutProfiles.append({p.name, *refusal});
            continue;
        }
        ++result.importedProfiles;
        // A profile with a bundle identifier replaces the one with the same identifier; one
        // without replaces the default, so with several the last one wins.
        if (p.appBundleID) {
            next.appProfiles.removeIf(
                [&p](const KeypadProfile& e) { return e.appBundleID == p.appBundleID; });
            next.appProfiles.append(p);
        } else {
            next.defaultProfile = p;
        }
    }
    next.appProfiles = sortedByName(std::move(next.appProfiles));
    // On a failed write, nothing in memory has changed yet.
    if (const std::optional<QString> error = writeLibrary(next))
        throw ImportError(ImportError::Kind::notSaved, *error);

    m_defaultProfile = next.defaultProfile;
    setAppProfiles(next.appProfiles);
    // The current slot keeps its bundle identifier; the saved library already
    // holds the profile it now shows.
    const KeypadProfile* active = m_activeBundleID ? appProfile(*m_activeBundleID) : nullptr;
    const KeypadProfile target = active ? *active : m_defaultProfile;
    // The library was already saved, so applyProfile is bypassed. onChange runs only when the
    // shown profile differs, while onListChange always runs.
    if (target != m_profile) {
        setProfileValue(target);
        if (onChange)
            onChange();
    }
    if (onListChange)
        onListChange();
    return result;
}

} // namespace vostrel
