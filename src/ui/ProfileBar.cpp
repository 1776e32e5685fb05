/*
 * Builds the profile bar above the page list: a picker for the default and the app profiles,
 * buttons to add and delete app profiles, a menu for recent folders, export and import, and a
 * checkbox that makes the store follow the app in front. Choices go to the ProfileStore, and its
 * signals run syncProfiles and syncFollowToggle, which rebuild the controls from the store with
 * their signals blocked. An optional banner is shown while the current profile uses recent folders
 * and the FolderAccess callbacks report that access is missing. Import runs in this order: choose
 * a file, read a size-limited snapshot, decode the profiles, confirm, import them with their
 * pictures, then report what was left out.
 */
#include "ui/ProfileBar.h"

#include "model/KeyPictureStore.h"
#include "platform/DataLocation.h"
#include "platform/FileSnapshot.h"
#include "platform/Workspace.h"
#include "ui/SymbolIcons.h"
#include "ui/SystemDialogs.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMap>
#include <QMenu>
#include <QSet>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vostrel {

namespace {

// One side length serves the picker's icons, the buttons' icons and the scaled app icons.
constexpr int iconSide = 16;

// A combo box whose shown choice ends in "…" where the sidebar is too narrow
// for it, rather than being cut off.
class ElidingComboBox final : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    // The frame and arrow are drawn first and the label separately, so that the text can be elided
    // to the edit field's width less the icon (its width plus 4) and 2 pixels: a 120-pixel field
    // with a 16-pixel icon leaves 98 pixels of text.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                   QStyle::SC_ComboBoxEditField, this);
        const int iconWidth = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight,
                                                      text.width() - iconWidth - 2);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

QToolButton* menuButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(SymbolIcons::icon(symbol, parent->palette()));
    button->setIconSize(QSize(iconSide, iconSide));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    // Fixed size keeps the buttons from growing when the picker takes the row's spare width.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

void attachMenu(QToolButton* button, QMenu* menu)
{
    // InstantPopup opens the menu on a plain click, and the style sheet hides the arrow that would
    // otherwise be drawn.
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
}

bool hasScript(const KeypadProfile& profile)
{
    // Returns at the first key, on any page, that has a script slot; the import confirmation uses
    // this to warn about commands.
    for (const KeypadPage& page : profile.pages) {
        for (const KeypadButton& key : page.buttons) {
            if (!key.scriptSlots().isEmpty())
                return true;
        }
    }
    return false;
}

// "3 pictures: The picture is not a readable PNG image." for each reason, in
// the order the reasons first appear.
QStringList groupedByReason(const QList<ProfileStore::LeftOut>& items,
                            const std::function<QString(int)>& count)
{
    // The list keeps the order in which reasons first appear, and the map only counts them:
    // reasons A, B, A give "2 pictures: A" and then "1 picture: B".
    QStringList reasons;
    QMap<QString, int> counts;
    for (const ProfileStore::LeftOut& item : items) {
        if (!counts.contains(item.reason))
            reasons << item.reason;
        ++counts[item.reason];
    }
    QStringList lines;
    for (const QString& reason : std::as_const(reasons))
        lines << count(counts.value(reason)) + QStringLiteral(": ") + reason;
    return lines;
}

QStringList profileLines(const QList<ProfileStore::LeftOut>& items)
{
    QStringList lines;
    // One line per left-out profile: its name in quotes, then its reason.
    for (const ProfileStore::LeftOut& item : items)
        lines << QStringLiteral("“%1”: %2").arg(item.name, item.reason);
    return lines;
}

} // namespace

ProfileBar::ProfileBar(ProfileStore& store, const Workspace& workspace, QWidget* parent)
    : QWidget(parent), m_store(store), m_workspace(workspace),
      m_pictures(std::make_unique<KeyPictureStore>(workspace)), m_dialogs(&Dialogs::system())
{
    setObjectName(QStringLiteral("profileBar"));
    setAccessibleName(tr("Profiles"));

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(10, 8, 10, 8);
    m_layout->setSpacing(8);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(6);

    m_picker = new ElidingComboBox(this);
    m_picker->setAccessibleName(tr("Profile"));
    m_picker->setToolTip(tr("Profile"));
    m_picker->setIconSize(QSize(iconSide, iconSide));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Long profile names are cut rather than widening the sidebar.
    m_picker->setMinimumContentsLength(4);
    m_picker->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // activated fires only on the user's choice, not on setCurrentIndex. The Default row carries
    // no data, so its invalid tag becomes nullopt.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QVariant tag = m_picker->itemData(index);
        selectProfile(tag.isValid() ? std::optional<QString>(tag.toString()) : std::nullopt);
    });
    controls->addWidget(m_picker, 1);

    m_addButton = menuButton(QStringLiteral("plus"), tr("Add a profile for an app"), this);
    m_addMenu = new QMenu(m_addButton);
    m_addMenu->setAccessibleName(tr("Add a profile for an app"));
    attachMenu(m_addButton, m_addMenu);
    // The menu is rebuilt each time it opens, so its templates and running apps match the moment
    // of the click.
    connect(m_addMenu, &QMenu::aboutToShow, this, &ProfileBar::fillAddMenu);
    controls->addWidget(m_addButton);

    m_deleteButton = menuButton(QStringLiteral("minus"), tr("Delete this app profile"), this);
    connect(m_deleteButton, &QToolButton::clicked, this, &ProfileBar::deleteAppProfile);
    controls->addWidget(m_deleteButton);

    controls->addStretch(0);

    m_transferButton =
        menuButton(QStringLiteral("ellipsis.circle"), tr("Export or import profiles"), this);
    m_transferMenu = new QMenu(m_transferButton);
    m_transferMenu->setAccessibleName(tr("Export or import profiles"));
    m_addRecentFolders =
        m_transferMenu->addAction(tr("Add Recent Folders"), this, &ProfileBar::addRecentFolderKeys);
    m_transferMenu->addSeparator();
    m_transferMenu->addAction(tr("Export This Profile…"), this, [this] { exportProfiles(false); });
    m_transferMenu->addAction(tr("Export All Profiles…"), this, [this] { exportProfiles(true); });
    m_transferMenu->addSeparator();
    m_transferMenu->addAction(tr("Import Profiles…"), this, &ProfileBar::importProfiles);
    // Whether recent folders can be added is worked out again each time the menu opens, because
    // the active profile may have changed.
    connect(m_transferMenu, &QMenu::aboutToShow, this,
            [this] { m_addRecentFolders->setEnabled(canAddRecentFolders()); });
    attachMenu(m_transferButton, m_transferMenu);
    controls->addWidget(m_transferButton);
    m_layout->addLayout(controls);

    m_followToggle = new QCheckBox(tr("Switch with the app in front"), this);
    const QString followHelp =
        tr("Shows the profile of the app you are using on this computer. Apps without their own "
           "profile use the default profile.");
    m_followToggle->setToolTip(followHelp);
    m_followToggle->setAccessibleName(tr("Switch with the app in front"));
    m_followToggle->setAccessibleDescription(followHelp);
    QFont small = m_followToggle->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_followToggle->setFont(small);
    // toggled also fires on setChecked, which is why syncFollowToggle blocks the checkbox's
    // signals first.
    connect(m_followToggle, &QCheckBox::toggled, this,
            [this](bool follows) { m_store.setFollowsFrontmostApp(follows); });
    m_layout->addWidget(m_followToggle);

    connect(&m_store, &ProfileStore::appProfilesChanged, this, &ProfileBar::syncProfiles);
    connect(&m_store, &ProfileStore::activeBundleIDChanged, this, &ProfileBar::syncProfiles);
    // A profile change can add or drop recent-folder keys, so the banner's visibility is checked
    // again as well.
    connect(&m_store, &ProfileStore::profileChanged, this, [this] {
        syncProfiles();
        updateFolderAccessBanner();
    });
    connect(&m_store, &ProfileStore::followsFrontmostAppChanged, this,
            &ProfileBar::syncFollowToggle);
    syncProfiles();
    syncFollowToggle();
}

ProfileBar::~ProfileBar() = default;

void ProfileBar::setDialogs(Dialogs& dialogs)
{
    m_dialogs = &dialogs;
}

void ProfileBar::setRunningApplicationsSource(RunningApplicationsSource source)
{
    m_runningApps = std::move(source);
}

void ProfileBar::setFolderAccess(FolderAccess access)
{
    m_folderAccess = std::move(access);
    updateFolderAccessBanner();
}

void ProfileBar::setFolderAccessBanner(QWidget* banner)
{
    // The old banner is deleted once control returns to the event loop. A null banner simply
    // removes it.
    if (m_banner)
        m_banner->deleteLater();
    m_banner = banner;
    // Index 1 places the banner between the row of controls and the follow checkbox.
    if (m_banner)
        m_layout->insertWidget(1, m_banner);
    updateFolderAccessBanner();
}

void ProfileBar::updateFolderAccessBanner()
{
    if (!m_banner)
        return;
    // With no needsAccess callback, the banner stays hidden.
    const bool needed = m_store.profile().usesRecentFolders() && m_folderAccess.needsAccess &&
                        m_folderAccess.needsAccess();
    m_banner->setVisible(needed);
}

QIcon ProfileBar::appIcon(const std::optional<QString>& bundleID) const
{
    if (bundleID) {
        // App icons are stored under "app:" followed by the bundle ID. Without one, the generic
        // app symbol is used.
        const QImage image = m_pictures->iconImageForID(QStringLiteral("app:") + *bundleID);
        if (!image.isNull()) {
            const qreal ratio = devicePixelRatioF();
            QPixmap pixmap = QPixmap::fromImage(image.scaled(
                QSize(iconSide, iconSide) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            pixmap.setDevicePixelRatio(ratio);
            return QIcon(pixmap);
        }
    }
    return SymbolIcons::icon(QStringLiteral("app"), palette());
}

void ProfileBar::syncProfiles()
{
    // Each row is a (bundle ID, name) pair. The picker is rebuilt only when these change or it is
    // still empty, which covers the first call.
    QList<std::pair<QString, QString>> rows;
    for (const KeypadProfile& profile : m_store.appProfiles())
        rows.append({profile.appBundleID.value_or(QString()), profile.name});

    const QSignalBlocker blocker(m_picker);
    if (rows != m_pickerRows || m_picker->count() == 0) {
        m_pickerRows = rows;
        m_picker->clear();
        m_picker->addItem(SymbolIcons::icon(QStringLiteral("square.grid.3x3"), palette()),
                          tr("Default"));
        // The separator appears only when at least one app profile follows it.
        if (!m_store.appProfiles().isEmpty())
            m_picker->insertSeparator(m_picker->count());
        for (const KeypadProfile& profile : m_store.appProfiles()) {
            // App profiles without a bundle ID get no row.
            if (profile.appBundleID)
                m_picker->addItem(appIcon(profile.appBundleID), profile.name, *profile.appBundleID);
        }
    }
    const std::optional<QString>& active = m_store.activeBundleID();
    // An active bundle ID with no row gives -1, which falls back to the Default row. Delete is
    // enabled only while an app profile is active.
    const int index = active ? m_picker->findData(*active) : 0;
    m_picker->setCurrentIndex(index < 0 ? 0 : index);
    m_deleteButton->setEnabled(active.has_value());
}

void ProfileBar::syncFollowToggle()
{
    const QSignalBlocker blocker(m_followToggle);
    m_followToggle->setChecked(m_store.followsFrontmostApp());
}

QList<ProfilePresets::InstalledPreset> ProfileBar::templates() const
{
    QList<ProfilePresets::InstalledPreset> items = ProfilePresets::installedPresets(m_workspace);
    // Presets whose app already has a profile are not offered again.
    items.removeIf([this](const ProfilePresets::InstalledPreset& item) {
        return m_store.hasProfile(item.bundleID);
    });
    return items;
}

void ProfileBar::sortRunningApps(QList<RunningApplication>& apps)
{
    // The file browser's order: letter case ignored, runs of digits by value.
    // Qt compares code points in the C locale, so that one collates as English.
    const QLocale system = QLocale::system();
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A stable sort keeps apps with equal names in the order the source gave them. A missing name
    // compares as an empty string.
    std::stable_sort(apps.begin(), apps.end(),
                     [&collator](const RunningApplication& a, const RunningApplication& b) {
                         return collator.compare(a.localizedName.value_or(QString()),
                                                 b.localizedName.value_or(QString())) < 0;
                     });
}

QList<RunningApplication> ProfileBar::runningApps() const
{
    // Without a source, the list is empty and the menu has no Running Apps section.
    if (!m_runningApps)
        return {};
    const QString ownID = QGuiApplication::desktopFileName();
    QList<RunningApplication> apps;
    QSet<QString> listed;
    for (const RunningApplication& app : m_runningApps()) {
        // Only regular apps with a non-empty bundle ID are listed. This program itself, apps that
        // already have a profile, apps that have a preset, and repeated IDs are skipped.
        if (app.activationPolicy != RunningApplication::ActivationPolicy::regular)
            continue;
        if (!app.bundleID || app.bundleID->isEmpty())
            continue;
        const QString& id = *app.bundleID;
        if ((!ownID.isEmpty() && id == ownID) || m_store.hasProfile(id) ||
            ProfilePresets::presetForBundleID(id) || listed.contains(id))
            continue;
        listed.insert(id);
        apps.append(app);
    }
    sortRunningApps(apps);
    return apps;
}

bool ProfileBar::canAddRecentFolders() const
{
    const KeypadProfile& profile = m_store.profile();
    // Offered only for an app profile that has no recent-folder keys yet, and whose app declares
    // document types.
    return profile.appBundleID && !profile.usesRecentFolders() &&
           !m_workspace.documentTypes(*profile.appBundleID).isEmpty();
}

void ProfileBar::fillAddMenu()
{
    // Sections appear only when they have entries, the separator only when something is above it,
    // and "Other App…" is always last.
    m_addMenu->clear();
    const QList<ProfilePresets::InstalledPreset> items = templates();
    if (!items.isEmpty()) {
        m_addMenu->addSection(tr("Templates"));
        for (const ProfilePresets::InstalledPreset& item : items) {
            m_addMenu->addAction(appIcon(item.bundleID), item.preset->name, this,
                                 [this, item] { addTemplateProfile(item); });
        }
    }
    const QList<RunningApplication> apps = runningApps();
    if (!apps.isEmpty()) {
        m_addMenu->addSection(tr("Running Apps"));
        for (const RunningApplication& app : apps) {
            // An app without a localized name is listed by its bundle ID.
            const QString title = app.localizedName.value_or(app.bundleID.value_or(QString()));
            m_addMenu->addAction(appIcon(app.bundleID), title, this,
                                 [this, app] { addRunningAppProfile(app); });
        }
    }
    if (!m_addMenu->isEmpty())
        m_addMenu->addSeparator();
    m_addMenu->addAction(tr("Other App…"), this, &ProfileBar::addOtherAppProfile);
}

void ProfileBar::selectProfile(const std::optional<QString>& bundleID)
{
    // The picker is synced afterwards whatever the store did, so it always shows the store's
    // active profile.
    m_store.activateProfile(bundleID);
    // A choice the store did not take (a profile gone meanwhile) is undone.
    syncProfiles();
}

void ProfileBar::addTemplateProfile(const ProfilePresets::InstalledPreset& item)
{
    m_store.createProfile(item.bundleID, item.preset->name);
    promptFolderAccessIfNeeded();
}

void ProfileBar::addRunningAppProfile(const RunningApplication& app)
{
    // An app without a bundle ID cannot own a profile, so nothing is created.
    if (!app.bundleID || app.bundleID->isEmpty())
        return;
    m_store.createProfile(*app.bundleID, app.localizedName.value_or(*app.bundleID));
    promptFolderAccessIfNeeded();
}

void ProfileBar::addOtherAppProfile()
{
    FilePanel panel;
    panel.mode = FilePanel::Mode::open;
    panel.content = FilePanel::Content::applications;
    panel.directory = SystemDialogs::applicationsFolder();
    panel.prompt = tr("Add Profile");
    const std::optional<QString> path = m_dialogs->chooseFile(this, panel);
    if (!path)
        return;
    const std::optional<Workspace::ApplicationEntry> app = m_workspace.applicationForFile(*path);
    if (!app)
        return;
    QString name = app->name;
    // remove drops every occurrence, so "Preview.app" becomes "Preview".
    name.remove(QStringLiteral(".app"));
    m_store.createProfile(app->bundleID, name);
    promptFolderAccessIfNeeded();
}

void ProfileBar::deleteAppProfile()
{
    // Only an active app profile is deleted; with the default profile active, nothing happens.
    if (const std::optional<QString> active = m_store.activeBundleID())
        m_store.deleteProfile(*active);
}

void ProfileBar::addRecentFolderKeys()
{
    m_store.addRecentFoldersToProfile();
    promptFolderAccessIfNeeded();
}

void ProfileBar::promptFolderAccessIfNeeded()
{
    updateFolderAccessBanner();
    // The prompt is raised only when the profile uses recent folders and a needsAccess callback
    // exists and answers true.
    if (!m_store.profile().usesRecentFolders())
        return;
    if (!m_folderAccess.needsAccess || !m_folderAccess.needsAccess())
        return;
    // On a later turn of the event loop, once the menu action has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The callback is checked when the queued call runs, not when it was queued.
            if (m_folderAccess.allowAccess)
                m_folderAccess.allowAccess(this);
        },
        Qt::QueuedConnection);
}

QString ProfileBar::exportFileName(bool all, const QString& profileName)
{
    if (all)
        return tr("Vostrel Profiles") + QStringLiteral(".json");
    // The product name is never translated. A profile name may hold any text,
    // and a "/" in a file name would make it a path into another folder.
    QString name = profileName;
    // A profile named "Work/Home" becomes "Vostrel – Work-Home.json".
    name.replace(u'/', u'-');
    name.replace(QChar(u'\0'), u'-');
    return QStringLiteral("Vostrel – ") + name + QStringLiteral(".json");
}

void ProfileBar::exportProfiles(bool all)
{
    FilePanel panel;
    panel.mode = FilePanel::Mode::save;
    panel.content = FilePanel::Content::json;
    panel.suggestedName = exportFileName(all, m_store.profile().name);
    const std::optional<QString> path = m_dialogs->chooseFile(this, panel);
    if (!path)
        return;

    QByteArray bytes;
    // The data is encoded before anything is written, so an encoding error leaves the chosen path
    // untouched.
    try {
        bytes = m_store.exportData(all);
    } catch (const EncodingError& error) {
        m_dialogs->showError(this,
                             tr("The profiles could not be exported: %1").arg(error.description()));
        return;
    }
    // Written beside the target and then moved over it: a failed write never
    // leaves a half-written file, and an existing file stays as it was.
    QString error;
    if (!DataLocation::writeFileAtomically(*path, bytes, DataLocation::privateFile, &error))
        m_dialogs->showError(this, tr("The profiles could not be exported: %1").arg(error));
}

void ProfileBar::importProfiles()
{
    FilePanel panel;
    panel.mode = FilePanel::Mode::open;
    panel.content = FilePanel::Content::json;
    const std::optional<QString> path = m_dialogs->chooseFile(this, panel);
    if (!path)
        return;

    // Only a regular file: a pipe or a device would keep the editor waiting.
    const QFileInfo info(*path);
    // A path that does not exist is passed on, and the snapshot's read failure reports it.
    if (info.exists() && !info.isFile()) {
        m_dialogs->showError(
            this, tr("The file “%1” could not be read: it is not a regular file.").arg(*path));
        return;
    }
    // The read stops at the store's export size limit, and a file over it gets the store's own
    // too-large text.
    const FileSnapshot file = FileSnapshot::take(*path, ProfileStore::maxExportFileSize);
    if (file.status() == FileSnapshot::Status::tooLarge) {
        m_dialogs->showError(
            this, ProfileStore::ImportError(ProfileStore::ImportError::Kind::tooLarge).text());
        return;
    }
    if (!file.isRead()) {
        m_dialogs->showError(
            this, tr("The file “%1” could not be read: %2").arg(*path, file.errorString()));
        return;
    }
    // fromRawData wraps the snapshot's bytes without copying them, so bytes must not outlive file,
    // which lives to the end of this method.
    const QByteArray bytes = QByteArray::fromRawData(file.bytes().data(), file.bytes().size());

    QList<KeypadProfile> profiles;
    QList<ProfileStore::LeftOut> leftOut;
    try {
        // Profiles are decoded before the confirmation so that it can list them; pictures are
        // decoded only once the user agrees.
        profiles = ProfileStore::decodeExportProfiles(bytes, &leftOut);
    } catch (const ProfileStore::ImportError& error) {
        m_dialogs->showError(this, error.text());
        return;
    }
    if (!confirmImport(profiles, leftOut))
        return;

    const QHash<QString, QByteArray> pictures = ProfileStore::decodeExportImages(bytes);
    try {
        // The store can still refuse the import, and its error is shown the same way as a decoding
        // error.
        ProfileStore::ImportResult result = m_store.importProfiles(profiles, pictures);
        reportImport(result);
    } catch (const ProfileStore::ImportError& error) {
        m_dialogs->showError(this, error.text());
    }
}

bool ProfileBar::confirmImport(const QList<KeypadProfile>& profiles,
                               const QList<ProfileStore::LeftOut>& leftOut)
{
    QStringList names;
    bool replaces = false;
    for (const KeypadProfile& profile : profiles) {
        // A profile without a bundle ID is the default profile and always counts as replacing one;
        // an app profile counts only when this computer already has one for the app.
        names << (profile.appBundleID ? profile.name : tr("Default profile"));
        if (!profile.appBundleID || m_store.hasProfile(*profile.appBundleID))
            replaces = true;
    }
    const bool scripts = std::any_of(profiles.cbegin(), profiles.cend(), hasScript);

    QString details = names.join(QStringLiteral(", "));
    if (replaces)
        details += QStringLiteral("\n\n") +
                   tr("Profiles on this computer for the same apps are replaced, and so is the "
                      "default profile if the file contains one.");
    if (scripts)
        details += QStringLiteral("\n\n") +
                   tr("These profiles contain AppleScript or shell commands that run on this "
                      "computer when a key is pressed. Only import profiles from people you "
                      "trust.");
    if (!leftOut.isEmpty())
        details += QStringLiteral("\n\n") +
                   tr("Not imported, %n profile(s) of the file:", nullptr, int(leftOut.size())) +
                   u'\n' + profileLines(leftOut).join(u'\n');

    // The title's %n picks the singular or the plural from the number of profiles to import.
    Confirmation confirmation{tr("Import %n profile(s)?", nullptr, int(profiles.size())), details,
                              tr("Import"), tr("Cancel")};
    if (scripts) {
        // Critical style marks the import as dangerous, so the user sees the warning before the
        // commands arrive.
        confirmation.style = Confirmation::Style::critical;
        // Commands that will run on this computer are imported only on purpose.
        confirmation.cancelIsDefault = true;
    }
    return m_dialogs->confirm(this, confirmation);
}

void ProfileBar::reportImport(const ProfileStore::ImportResult& result)
{
    // A complete import shows no notice.
    if (result.leftOutProfiles.isEmpty() && result.leftOutPictures.isEmpty())
        return;
    // Left-out profiles come first, one per line, followed by the left-out pictures grouped by
    // reason.
    QStringList lines = profileLines(result.leftOutProfiles);
    lines << groupedByReason(result.leftOutPictures,
                             [](int count) { return tr("%n picture(s)", nullptr, count); });
    m_dialogs->showNotice(this,
                          tr("Imported %n profile(s), but some of the file was left out.", nullptr,
                             int(result.importedProfiles)),
                          lines.join(u'\n'));
}

} // namespace vostrel
