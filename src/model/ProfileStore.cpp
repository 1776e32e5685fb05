#include "model/ProfileStore.h"

#include "model/KeyPictureStore.h"
#include "platform/DataLocation.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcProfiles, "vostrel.profiles")

namespace vostrel {

namespace {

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
    std::optional<QHash<QString, QByteArray>> images;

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

template <typename T>
std::optional<T> decodeFile(const QByteArray& bytes)
{
    try {
        return decodeDocument<T>(bytes);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

bool isWithinGridLimits(const KeypadProfile& p)
{
    return p.columns >= KeypadProfile::minColumns && p.columns <= KeypadProfile::maxColumns &&
           p.rows >= KeypadProfile::minRows && p.rows <= KeypadProfile::maxRows &&
           !p.regularPages().isEmpty();
}

// A free name beside `path` for a file that has to be set aside.
QString asideName(const QString& path)
{
    const QFileInfo info(path);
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
    return m_kind == Kind::unreadable
               ? QCoreApplication::translate("Vostrel", "The file is not a Vostrel profile export.")
               : QCoreApplication::translate("Vostrel", "The file contains no profiles.");
}

ProfileStore::ProfileStore(Preferences& preferences, const Workspace& workspace,
                           PresetCatalogue presets, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_workspace(workspace),
      m_presets(std::move(presets))
{
    load();
}

QString ProfileStore::storageDirectory()
{
    return DataLocation::directory();
}

void ProfileStore::load()
{
    m_followsFrontmostApp = m_preferences.boolValue(followsFrontmostAppKey).value_or(true);

    const QString folder = storageDirectory();
    const QString libraryPath = folder + u'/' + libraryFileName;
    bool cleanUpPictures = true;
    std::optional<Library> library;

    if (QFileInfo::exists(libraryPath)) {
        QFile file(libraryPath);
        if (file.open(QIODevice::ReadOnly)) {
            // Parse straight from the page cache rather than a copy: a large
            // library loads markedly faster. Our own saves replace the file
            // instead of rewriting it, so the mapping stays valid.
            const qint64 size = file.size();
            uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
            if (mapped)
                library = decodeFile<Library>(
                    QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size));
            else
                library = decodeFile<Library>(file.readAll());
        }
        if (!library) {
            // Never let the fallback overwrite what the user had: set the file
            // aside, and keep every picture since its keys are unknown.
            cleanUpPictures = false;
            const QString aside = asideName(libraryPath);
            if (QFile::rename(libraryPath, aside)) {
                qCWarning(lcProfiles) << "Could not read" << libraryPath << "- kept it as" << aside;
            } else {
                m_saveHeldBack = true;
                qCWarning(lcProfiles) << "Could not read or set aside" << libraryPath
                                      << "- changes will not be saved this session";
            }
        }
    }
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
    m_profile = m_defaultProfile;

    if (cleanUpPictures) {
        QSet<QString> referenced;
        const auto collect = [&referenced](const KeypadProfile& p) {
            for (const KeypadPage& page : p.pages) {
                for (const KeypadButton& b : page.buttons) {
                    if (b.iconID)
                        referenced.insert(*b.iconID);
                }
            }
        };
        collect(m_defaultProfile);
        for (const KeypadProfile& p : m_appProfiles)
            collect(p);
        KeyPictureStore::removeUnreferencedPictures(referenced);
    }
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
    const KeypadProfile* target = bundleID ? appProfile(*bundleID) : nullptr;
    const std::optional<QString> newActive =
        target ? target->appBundleID : std::optional<QString>();
    if (newActive == m_activeBundleID)
        return;
    // Copy before the active slot moves: the target lives in m_appProfiles.
    const KeypadProfile next = target ? *target : m_defaultProfile;
    setActiveBundleID(newActive);
    applyProfile(next);
}

bool ProfileStore::hasProfile(const QString& bundleID) const
{
    return appProfile(bundleID) != nullptr;
}

void ProfileStore::createProfile(const QString& bundleID, const QString& name)
{
    if (hasProfile(bundleID)) {
        activateProfile(bundleID);
        return;
    }

    std::optional<KeypadProfile> preset;
    if (m_presets.makeProfile)
        preset = m_presets.makeProfile(bundleID, m_defaultProfile.columns, m_defaultProfile.rows);
    KeypadProfile created = preset ? *preset : m_defaultProfile;

    if (!m_workspace.documentTypes(bundleID).isEmpty()) {
        const std::optional<bool> offers =
            m_presets.offersRecentFolders ? m_presets.offersRecentFolders(bundleID) : std::nullopt;
        if (!offers || *offers)
            created.addRecentFolders(preset.has_value());
    }

    created.id = QUuid::createUuid();
    created.name = name;
    created.appBundleID = bundleID;

    m_appProfiles.append(created);
    Q_EMIT appProfilesChanged();
    sortAppProfiles();
    save();
    activateProfile(bundleID);
    if (onListChange)
        onListChange();
}

void ProfileStore::sortAppProfiles()
{
    // Case-insensitive, runs of digits by value: the file browser's order.
    // Qt compares code points in the C locale, so that one collates as English.
    const QLocale system = QLocale::system();
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<KeypadProfile> sorted = m_appProfiles;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&collator](const KeypadProfile& a, const KeypadProfile& b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
    if (sorted == m_appProfiles)
        return;
    m_appProfiles = std::move(sorted);
    Q_EMIT appProfilesChanged();
}

void ProfileStore::deleteProfile(const QString& bundleID)
{
    if (m_activeBundleID == bundleID)
        activateProfile(std::nullopt);
    QList<KeypadProfile> kept;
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
    copy.repaginate();
    applyProfile(copy);
}

QUuid ProfileStore::addPage()
{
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
    m_preferences.setValue(followsFrontmostAppKey, follows);
    if (onListChange)
        onListChange();
}

ProfileList ProfileStore::profileList() const
{
    ProfileList list;
    list.followsFrontmostApp = m_followsFrontmostApp;
    list.activeBundleID = m_activeBundleID;
    for (const KeypadProfile& p : m_appProfiles) {
        if (p.appBundleID)
            list.apps.append({*p.appBundleID, p.name});
    }
    return list;
}

void ProfileStore::save()
{
    if (m_saveHeldBack)
        return;
    try {
        const QByteArray bytes =
            encodeDocument(Library{m_defaultProfile, m_appProfiles}, JsonFormat::indented);
        if (DataLocation::writeFileAtomically(storageDirectory() + u'/' + libraryFileName, bytes))
            Q_EMIT saved();
    } catch (const EncodingError&) {
        // The in-memory state stays as it is; the next save writes it all.
    }
}

QByteArray ProfileStore::exportData(bool allProfiles) const
{
    ExportFile file;
    file.format = exportFormat;
    file.version = 1;
    if (allProfiles) {
        file.profiles.append(m_defaultProfile);
        file.profiles.append(m_appProfiles);
    } else {
        file.profiles.append(m_profile);
    }

    QHash<QString, QByteArray> images;
    for (const KeypadProfile& p : std::as_const(file.profiles)) {
        for (const KeypadPage& page : p.pages) {
            for (const KeypadButton& b : page.buttons) {
                if (!b.iconID || images.contains(*b.iconID))
                    continue;
                const std::optional<QString> path = KeyPictureStore::pictureFilePath(*b.iconID);
                if (!path)
                    continue;
                if (const std::optional<QByteArray> bytes = DataLocation::readFile(*path))
                    images.insert(*b.iconID, *bytes);
            }
        }
    }
    if (!images.isEmpty())
        file.images = std::move(images);
    return encodeDocument(file, JsonFormat::indented);
}

QList<KeypadProfile> ProfileStore::decodeExportProfiles(const QByteArray& bytes)
{
    const std::optional<ExportFile> file = decodeFile<ExportFile>(bytes);
    if (!file || file->format != exportFormat)
        throw ImportError(ImportError::Kind::unreadable);
    QList<KeypadProfile> kept;
    for (const KeypadProfile& p : file->profiles) {
        if (isWithinGridLimits(p))
            kept.append(p);
    }
    if (kept.isEmpty())
        throw ImportError(ImportError::Kind::empty);
    return kept;
}

QHash<QString, QByteArray> ProfileStore::decodeExportImages(const QByteArray& bytes)
{
    const std::optional<ExportFile> file = decodeFile<ExportFile>(bytes);
    if (!file || !file->images)
        return {};
    return *file->images;
}

void ProfileStore::importProfiles(const QList<KeypadProfile>& profiles,
                                  const QHash<QString, QByteArray>& pictures)
{
    // Pictures from a file get the checks of a device upload.
    for (auto it = pictures.begin(); it != pictures.end(); ++it)
        KeyPictureStore::storeDevicePicture(it.key(), it.value());

    QList<KeypadProfile> apps = m_appProfiles;
    for (const KeypadProfile& p : profiles) {
        if (p.appBundleID) {
            apps.removeIf([&p](const KeypadProfile& e) { return e.appBundleID == p.appBundleID; });
            apps.append(p);
        } else {
            m_defaultProfile = p;
        }
    }
    m_appProfiles = std::move(apps);
    Q_EMIT appProfilesChanged();
    sortAppProfiles();

    const KeypadProfile* active = m_activeBundleID ? appProfile(*m_activeBundleID) : nullptr;
    const KeypadProfile target = active ? *active : m_defaultProfile;
    if (target == m_profile)
        save();
    else
        applyProfile(target);
    if (onListChange)
        onListChange();
}

} // namespace vostrel
