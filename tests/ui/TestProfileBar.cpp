/*
 * Checks ProfileBar against a real ProfileStore from EditorFixture, with FakeDialogs standing in
 * for file panels and alerts, a lambda supplying running apps, and a temporary data folder holding
 * desktop entries the desktop's app lookup finds. A test seeds the store, calls showBar, then
 * drives the picker, add menu, delete button, transfer menu or follow toggle. It checks the
 * store's shown profile, the change counters fed by store callbacks, the library file on disk and
 * what FakeDialogs recorded. initTestCase must name the app folder before any lookup runs. init
 * rebuilds fixture and counters for each test, and cleanup drops the bar before the store it
 * refers to and removes every installed entry.
 */
#include "ui/ProfileBar.h"

#include "EditorFixture.h"
#include "model/KeyPictureStore.h"
#include "support/FakeDialogs.h"
#include "support/FakeKeyboardLayout.h"
#include "ui/EditorView.h"
#include "ui/EditorWindow.h"
#include "ui/PageSidebar.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

// Running apps written compactly for tables: "id=Name", "id" (no name),
// "=Name" (no identifier), and a leading "~" for an app without windows of
// its own.
QList<RunningApplication> runningFrom(const QStringList& specs)
{
    QList<RunningApplication> apps;
    // spec is taken by value so the leading "~" can be stripped from this copy before the rest is
    // parsed like any other spec.
    for (QString spec : specs) {
        RunningApplication app;
        if (spec.startsWith(u'~')) {
            app.activationPolicy = RunningApplication::ActivationPolicy::accessory;
            spec.remove(0, 1);
        }
        // indexOf gives -1 when there is no "=", and then the whole spec is the identifier;
        // "~org.example.Tray=Tray" ends up as an accessory app with identifier "org.example.Tray"
        // and name "Tray".
        const qsizetype equals = spec.indexOf(u'=');
        const QString id = equals < 0 ? spec : spec.left(equals);
        // An empty identifier leaves bundleID at its default, which is how "=Nameless" yields an
        // app the add menu has to leave out.
        if (!id.isEmpty())
            app.bundleID = id;
        // Without "=" the name stays unset, so "org.example.Unnamed" gives an app with no name at
        // all, while "id=" would give an empty one.
        if (equals >= 0)
            app.localizedName = spec.mid(equals + 1);
        apps << app;
    }
    return apps;
}

// The entries of a menu as text: "[Title]" for a section, "---" for a divider.
QStringList entries(QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions()) {
        // Separators carrying text are section titles and become "[Title]"; untitled separators
        // are plain dividers.
        if (action->isSeparator())
            out << (action->text().isEmpty() ? u"---"_s : u"["_s + action->text() + u"]"_s);
        else
            out << action->text();
    }
    return out;
}

// Returns the first non-separator action whose text matches, so a section title never matches;
// nullptr when nothing does, which callers turn into a failed QVERIFY2 before triggering.
QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->text() == text)
            return action;
    }
    return nullptr;
}

QStringList pageNames(const KeypadProfile& profile)
{
    QStringList names;
    for (const KeypadPage& page : profile.pages)
        names << page.name;
    return names;
}

QStringList profileNames(const QList<KeypadProfile>& profiles)
{
    QStringList names;
    for (const KeypadProfile& profile : profiles)
        names << profile.name;
    return names;
}

// Layout shared by the profiles the import tests build; importConfirmation writes scripts into its
// first page's second key and its second page's first key, so this layout must provide both.
const QString twoPages = u"Main: a@0 b@1 | *Box: c@1"_s;

// 4 and 3 are the grid passed to profileFromLayout; raising columns to 9 afterwards is how the
// import tests build a profile the import leaves out, reported as "9 × 3".
KeypadProfile appProfile(const QString& bundleID, const QString& name,
                         const QString& layout = twoPages)
{
    KeypadProfile profile = profileFromLayout(layout, 4, 3);
    profile.name = name;
    profile.appBundleID = bundleID;
    return profile;
}

// No appBundleID is set, so in an export this profile counts as a default profile and replaces the
// one on this computer.
KeypadProfile defaultProfile(const QString& name)
{
    KeypadProfile profile = profileFromLayout(twoPages, 4, 3);
    profile.name = name;
    return profile;
}

// An export file of this program holding `profiles` and `pictures`.
QByteArray exportDocument(const QList<KeypadProfile>& profiles,
                          const QHash<QString, QByteArray>& pictures = {})
{
    // Mirrors the export layout the import reads: a format tag, version 1 and the profiles as
    // JSON, with pictures base64-encoded under their identifiers.
    QJsonArray array;
    for (const KeypadProfile& profile : profiles)
        array.append(profile.toJson());
    QJsonObject document{
        {u"format"_s, u"Vostrel Profiles"_s}, {u"version"_s, 1}, {u"profiles"_s, array}};
    // The "images" object is written only when there are pictures, so a plain export carries no
    // empty images entry.
    if (!pictures.isEmpty()) {
        QJsonObject images;
        for (auto it = pictures.begin(); it != pictures.end(); ++it)
            images.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
        document.insert(u"images"_s, images);
    }
    return QJsonDocument(document).toJson();
}

// Each test passes its own colour, so the PNG bytes and the identifier makeImageID derives from
// them differ between tests.
QByteArray pngOf(const QColor& color)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every file below `folder` with its content, to tell a folder left alone.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    // Keys are full paths and Hidden includes dot files; comparing two snapshots with QMap
    // equality reveals any file added, removed or rewritten. Files that cannot be opened are left
    // out of both sides.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(path, file.readAll());
    }
    return files;
}

// Where importConfirmation places a script in the last imported profile; none leaves the file free
// of scripts.
enum class Slot
{
    none,
    tap,
    longPress,
    toggledFace,
    nestedMacro,
    folderPage,
};

} // namespace

// Registers Slot with the meta-type system so QTest::addColumn<Slot> and QFETCH can carry it in
// test rows.
Q_DECLARE_METATYPE(Slot)

class TestProfileBar : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeKeyboardLayout> m_layout;
    // Owns the store, the temporary home folder and the preferences for one test; rebuilt in init
    // and destroyed in cleanup after the bar.
    std::unique_ptr<EditorFixture> m_env;
    // Recreated by showBar; reset first in cleanup because the bar holds a reference to the store
    // inside m_env.
    std::unique_ptr<ProfileBar> m_bar;
    // Records every panel, error, confirmation and notice shown, and answers with chosenFile and
    // confirmAnswer set beforehand.
    FakeDialogs m_dialogs;
    // Read live through the lambda showBar installs, so a test can change it after the bar exists
    // and the next menu opening sees the change.
    QList<RunningApplication> m_running;
    // Incremented by store().onChange, installed in init.
    int m_changes = 0;
    // Incremented by store().onListChange, installed in init.
    int m_listChanges = 0;
    // Returned by the folder-access check the bar calls, so tests decide whether access is
    // missing.
    bool m_needsAccess = false;
    // Counts the bar's calls to request folder access; folderAccessAfterAdd checks it only after
    // the event loop has run.
    int m_accessRequests = 0;
    // The desktop's app lookup reads the application folders the environment
    // names at its first use and then watches them, so the apps of every test
    // go into one folder named before that, and leave it after the test.
    QTemporaryDir m_apps;
    // Identifiers of entries written by installApp, removed again in cleanup.
    QStringList m_installed;

    ProfileStore& store() { return m_env->store; }

    // The lambdas capture this, so the bar reads m_running and m_needsAccess at the moment it
    // needs them rather than when it is built.
    void showBar()
    {
        m_bar = std::make_unique<ProfileBar>(store(), Workspace::system());
        m_bar->setDialogs(m_dialogs);
        m_bar->setRunningApplicationsSource([this] { return m_running; });
        m_bar->setFolderAccess(
            {[this] { return m_needsAccess; }, [this](QWidget*) { ++m_accessRequests; }});
        m_bar->resize(260, 120);
        m_bar->show();
    }

    // Lies in the "applications" folder made in initTestCase under the folder XDG_DATA_DIRS names
    // first.
    QString entryPath(const QString& id) const
    {
        return m_apps.path() + u"/applications/"_s + id + u".desktop"_s;
    }

    // Installs an app the desktop finds: its desktop entry, with an icon of
    // one colour when `iconColor` is valid and the further lines `extra`.
    void installApp(const QString& id, const QString& name, const QByteArray& extra = {},
                    const QColor& iconColor = QColor())
    {
        // extra is appended verbatim, so callers end it with a newline, as
        // "MimeType=text/plain;\n" does.
        QByteArray entry =
            "[Desktop Entry]\nType=Application\nExec=true\nName=" + name.toUtf8() + "\n" + extra;
        // The icon is written beside the applications folder and referenced by absolute path in
        // the Icon line.
        if (iconColor.isValid()) {
            const QString icon = m_apps.path() + u'/' + id + u".png"_s;
            QImage image(64, 64, QImage::Format_RGB32);
            image.fill(iconColor);
            QVERIFY(image.save(icon));
            entry += "Icon=" + QFile::encodeName(icon) + "\n";
        }
        // QVERIFY inside this helper returns only from the helper, yet the failure still marks the
        // test as failed.
        QFile file(entryPath(id));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry);
        file.close();
        m_installed << id;
        // The lookup watches its folders and picks up the new entry later, so QTRY_VERIFY polls
        // until it resolves the identifier.
        QTRY_VERIFY(Workspace::system().applicationPath(id).has_value());
    }

    // Installs the apps `ids`, each named after its identifier.
    void install(const QStringList& ids)
    {
        for (const QString& id : ids)
            installApp(id, id);
    }

    // The menu's entries are rebuilt when it opens, so it is popped up before reading and hidden
    // right after.
    QStringList addMenuEntries()
    {
        m_bar->addMenu()->popup(QPoint(0, 0));
        const QStringList out = entries(m_bar->addMenu());
        m_bar->addMenu()->hide();
        return out;
    }

    // The menu is hidden before trigger so the action runs with the menu closed, as after a real
    // click.
    void chooseFromAddMenu(const QString& text)
    {
        m_bar->addMenu()->popup(QPoint(0, 0));
        QAction* action = entry(m_bar->addMenu(), text);
        QVERIFY2(action, qPrintable(u"no entry "_s + text));
        m_bar->addMenu()->hide();
        action->trigger();
    }

    // Also requires the entry to be enabled, since triggering a disabled action would test
    // nothing.
    void chooseFromTransferMenu(const QString& text)
    {
        m_bar->transferMenu()->popup(QPoint(0, 0));
        QAction* action = entry(m_bar->transferMenu(), text);
        QVERIFY2(action, qPrintable(u"no entry "_s + text));
        m_bar->transferMenu()->hide();
        QVERIFY(action->isEnabled());
        action->trigger();
    }

    // QComboBox::insertSeparator marks its rows with "separator" under AccessibleDescriptionRole,
    // which is how dividers become "---" here.
    QStringList pickerRows() const
    {
        QStringList rows;
        const QComboBox* picker = m_bar->profilePicker();
        for (int i = 0; i < picker->count(); ++i) {
            const bool separator =
                picker->itemData(i, Qt::AccessibleDescriptionRole).toString() == u"separator";
            rows << (separator ? u"---"_s : picker->itemText(i));
        }
        return rows;
    }

    QString libraryPath() const { return m_env->home.vostrelData() + u"/profiles.json"_s; }

    // Returns empty bytes when the library is missing or unreadable, which the comparisons then
    // treat as plain content.
    QByteArray library() const
    {
        QFile file(libraryPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The library as another start of the program reads it.
    ProfileStore::Library savedLibrary() const
    {
        // Decoding the bytes on disk shows what the next start of the program would load, not what
        // the store holds in memory.
        return decodeDocument<ProfileStore::Library>(library());
    }

    // Returns an empty path when the file cannot be opened or fully written; exportFailures checks
    // for that.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_env->home.path() + u'/' + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    // FakeDialogs answers the open panel with chosenFile and the confirmation with confirmAnswer,
    // so both must be set before the menu entry fires.
    void importFile(const QByteArray& bytes, bool confirm)
    {
        m_dialogs.chosenFile = writeFile(u"import.json"_s, bytes);
        m_dialogs.confirmAnswer = confirm;
        chooseFromTransferMenu(u"Import Profiles…"_s);
    }

private Q_SLOTS:
    // Runs once before all tests, before any lookup has read the environment, which is why the
    // folder is named here.
    void initTestCase()
    {
        QVERIFY(m_apps.isValid());
        QVERIFY(QDir(m_apps.path()).mkdir(u"applications"_s));
        // The system's folders stay for the icon theme and the MIME database.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_apps.path()) + ":/usr/local/share:/usr/share");
    }

    // The layout is built before the fixture because the preset catalogue is made from it.
    void init()
    {
        m_layout = std::make_unique<FakeKeyboardLayout>();
        m_env = std::make_unique<EditorFixture>(ProfilePresets::catalogue(*m_layout));
        // A fresh FakeDialogs drops records and answers left over from the previous test.
        m_dialogs = FakeDialogs();
        m_running.clear();
        m_changes = 0;
        m_listChanges = 0;
        m_needsAccess = false;
        m_accessRequests = 0;
        store().onChange = [this] { ++m_changes; };
        store().onListChange = [this] { ++m_listChanges; };
        // Gives this program the identifier addMenu expects to leave out of the running apps.
        QGuiApplication::setDesktopFileName(u"org.vostrel.Vostrel"_s);
    }

    // Bar first, then fixture: the bar refers to the store the fixture owns.
    void cleanup()
    {
        m_bar.reset();
        m_env.reset();
        for (const QString& id : std::as_const(m_installed)) {
            QFile::remove(entryPath(id));
            // Waits until the lookup forgets each removed entry so the next test does not find
            // apps it never installed.
            QTRY_VERIFY(!Workspace::system().applicationPath(id));
        }
        m_installed.clear();
    }

    void pickerListsProfilesAndSwitches()
    {
        showBar();
        // With no app profiles the picker holds only the default row and there is nothing to
        // delete.
        QCOMPARE(pickerRows(), QStringList{u"Default"_s});
        QVERIFY(!m_bar->deleteButton()->isEnabled());

        store().createProfile(u"org.example.Zed"_s, u"Zed"_s);
        store().createProfile(u"org.example.Alpha"_s, u"Alpha"_s);
        // App profiles follow a divider sorted by name although Zed was created first;
        // createProfile also shows the new profile, so Alpha is current.
        QCOMPARE(pickerRows(), (QStringList{u"Default"_s, u"---"_s, u"Alpha"_s, u"Zed"_s}));
        QCOMPARE(m_bar->profilePicker()->currentText(), u"Alpha"_s);
        QVERIFY(m_bar->deleteButton()->isEnabled());

        // The keyboard steps over the divider, as a person choosing does.
        const int changes = m_changes;
        m_bar->profilePicker()->setFocus();
        QTest::keyClick(m_bar->profilePicker(), Qt::Key_Up);
        QCOMPARE(store().activeBundleID(), std::nullopt);
        QCOMPARE(store().profile().name, u"Default"_s);
        QVERIFY(!m_bar->deleteButton()->isEnabled());
        QTest::keyClick(m_bar->profilePicker(), Qt::Key_Down);
        QCOMPARE(store().activeBundleID(), u"org.example.Alpha"_s);
        QCOMPARE(m_changes, changes + 2);

        // Choosing the profile already shown changes nothing.
        m_bar->selectProfile(u"org.example.Alpha"_s);
        QCOMPARE(m_changes, changes + 2);

        // A switch made elsewhere (the app in front) shows in the picker.
        store().activateProfile(u"org.example.Zed"_s);
        QCOMPARE(m_bar->profilePicker()->currentText(), u"Zed"_s);
    }

    void addMenu_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("profiles");
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<QStringList>("menu");

        QTest::newRow("nothing installed or running")
            << QStringList() << QStringList() << QStringList() << QStringList{u"Other App…"_s};
        // Templates keep the preset table's order, not the install order, and running apps are
        // sorted by name with no reference to their identifiers.
        QTest::newRow("templates in table order, running apps by name")
            << QStringList{u"com.apple.Safari"_s, u"us.zoom.xos"_s} << QStringList()
            << QStringList{u"org.example.Files=Files"_s, u"org.example.Calc=Calculator"_s}
            << QStringList{u"[Templates]"_s, u"Zoom"_s,  u"Safari"_s, u"[Running Apps]"_s,
                           u"Calculator"_s,  u"Files"_s, u"---"_s,    u"Other App…"_s};
        // Left out of Running Apps: an app with a profile, one without windows, one without an
        // identifier, this program itself and apps matching a template; matching templates that
        // are not installed show nowhere, leaving only Kept.
        QTest::newRow("apps with a profile, a preset, no windows, no id, or this program left out")
            << QStringList{u"com.apple.Safari"_s} << QStringList{u"org.example.Mine"_s}
            << QStringList{u"com.apple.Safari=Safari"_s,
                           u"com.microsoft.teams=Teams"_s,
                           u"com.adobe.PremierePro.23=Premiere"_s,
                           u"org.example.Mine=Mine"_s,
                           u"~org.example.Tray=Tray"_s,
                           u"=Nameless"_s,
                           u"org.vostrel.Vostrel=Vostrel"_s,
                           u"org.example.Kept=Kept"_s}
            << QStringList{u"[Templates]"_s, u"Safari"_s, u"[Running Apps]"_s,
                           u"Kept"_s,        u"---"_s,    u"Other App…"_s};
        // Sections with no rows vanish with their titles and the divider, leaving only the Other
        // App entry.
        QTest::newRow("every template app has a profile, no running app qualifies")
            << QStringList{u"com.apple.Safari"_s} << QStringList{u"com.apple.Safari"_s}
            << QStringList{u"com.apple.Safari=Safari"_s, u"~org.example.Tray=Tray"_s}
            << QStringList{u"Other App…"_s};
        // Names compare by numeric value and without letter case, so "App 2" precedes "App 10" and
        // "beta" comes last; the unnamed app sorts as empty text first yet shows its identifier.
        QTest::newRow("numbers by value, letter case ignored, no name as empty text")
            << QStringList() << QStringList()
            << QStringList{u"org.example.App10=App 10"_s, u"org.example.beta=beta"_s,
                           u"org.example.App2=App 2"_s, u"org.example.Alpha=Alpha"_s,
                           u"org.example.Unnamed"_s}
            << QStringList{u"[Running Apps]"_s,
                           u"org.example.Unnamed"_s,
                           u"Alpha"_s,
                           u"App 2"_s,
                           u"App 10"_s,
                           u"beta"_s,
                           u"---"_s,
                           u"Other App…"_s};
        // An installed app can match a template through an alternative identifier or an identifier
        // prefix, and then shows under the template's own title.
        QTest::newRow("a template found through its second identifier or a prefix")
            << QStringList{u"com.microsoft.teams"_s, u"com.adobe.PremierePro.24"_s} << QStringList()
            << QStringList()
            << QStringList{u"[Templates]"_s, u"Microsoft Teams"_s, u"Adobe Premiere Pro"_s,
                           u"---"_s, u"Other App…"_s};
    }

    void addMenu()
    {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, profiles);
        QFETCH(QStringList, running);
        QFETCH(QStringList, menu);
        install(installed);
        for (const QString& id : profiles)
            store().createProfile(id, id);
        m_running = runningFrom(running);
        showBar();
        QCOMPARE(addMenuEntries(), menu);

        // The lists are read again each time the menu opens.
        m_running.clear();
        for (const QString& id : installed)
            store().createProfile(id, id);
        QCOMPARE(addMenuEntries(), QStringList{u"Other App…"_s});
    }

    void appRowsShowTheAppIcon()
    {
        installApp(u"com.apple.Safari"_s, u"Safari"_s, {}, Qt::red);
        m_running = runningFrom({u"org.example.Gone=Gone"_s});
        showBar();
        m_bar->addMenu()->popup(QPoint(0, 0));
        const QImage safari = entry(m_bar->addMenu(), u"Safari"_s)->icon().pixmap(16, 16).toImage();
        const QImage gone = entry(m_bar->addMenu(), u"Gone"_s)->icon().pixmap(16, 16).toImage();
        m_bar->addMenu()->hide();
        QCOMPARE(safari.size(), QSize(16, 16));
        // The pixel at (8, 8) is the middle of the 16 × 16 icon, so red there means the icon came
        // from the installed entry's file.
        QCOMPARE(safari.pixelColor(8, 8), QColor(Qt::red));
        // An app the desktop does not know gets the generic app symbol.
        QVERIFY(!gone.isNull());
        QVERIFY(gone.pixelColor(8, 8) != QColor(Qt::red));

        // Row 2 is the first app profile, after Default and the divider, and it shows the same app
        // icon.
        store().createProfile(u"com.apple.Safari"_s, u"Safari"_s);
        const QImage row = m_bar->profilePicker()->itemIcon(2).pixmap(16, 16).toImage();
        QCOMPARE(row.pixelColor(8, 8), QColor(Qt::red));
    }

    void createFromMenu_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("pages");
        // A template profile takes the preset's keys, which have a single page.
        QTest::newRow("template: the preset's keys")
            << u"Safari"_s << u"com.apple.Safari"_s << u"Safari"_s << QStringList{u"Main"_s};
        // An app without a template gets a copy of the catalogue's default profile with its two
        // pages.
        QTest::newRow("running app: a copy of the default profile")
            << u"Calculator"_s << u"org.example.Calc"_s << u"Calculator"_s
            << QStringList{u"Main"_s, u"Media"_s};
        QTest::newRow("running app without a name: named by its identifier")
            << u"org.example.Unnamed"_s << u"org.example.Unnamed"_s << u"org.example.Unnamed"_s
            << QStringList{u"Main"_s, u"Media"_s};
    }

    void createFromMenu()
    {
        QFETCH(QString, choice);
        QFETCH(QString, bundleID);
        QFETCH(QString, name);
        QFETCH(QStringList, pages);
        install({u"com.apple.Safari"_s});
        m_running = runningFrom({u"org.example.Calc=Calculator"_s, u"org.example.Unnamed"_s});
        showBar();

        chooseFromAddMenu(choice);
        QCOMPARE(store().activeBundleID(), bundleID);
        QCOMPARE(store().profile().name, name);
        QCOMPARE(pageNames(store().profile()), pages);
        QCOMPARE(m_bar->profilePicker()->currentText(), name);
        QVERIFY(m_bar->deleteButton()->isEnabled());
        // Creating adds exactly one list change; onChange fires at least once because the new
        // profile also becomes the shown one.
        QCOMPARE(m_listChanges, 1);
        QVERIFY(m_changes >= 1);
        // Saved: the next start of the program has it.
        const ProfileStore::Library saved = savedLibrary();
        QCOMPARE(saved.appProfiles.size(), 1);
        QCOMPARE(saved.appProfiles.first(), store().profile());
        // The new profile is gone from the menu.
        QVERIFY(!addMenuEntries().contains(choice));
    }

    void otherApp_data()
    {
        QTest::addColumn<QString>("entryName");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<qsizetype>("profiles");
        QTest::newRow("an installed app") << u"Text Editor"_s << u"org.example.Editor.desktop"_s
                                          << QString() << u"Text Editor"_s << qsizetype(1);
        // A trailing ".app" is trimmed from the entry's name to give the profile name.
        QTest::newRow("a name ending in .app loses it")
            << u"Builder.app"_s << u"org.example.Editor.desktop"_s << QString() << u"Builder"_s
            << qsizetype(1);
        // Choosing an app that already has a profile shows that profile under its existing name
        // instead of creating a second.
        QTest::newRow("an app that has a profile is shown, not added again")
            << u"Text Editor"_s << u"org.example.Editor.desktop"_s << u"Mine"_s << u"Mine"_s
            << qsizetype(1);
        QTest::newRow("a file that is no app")
            << u"Text Editor"_s << u"notes.txt"_s << QString() << u"Default"_s << qsizetype(0);
        // chosenFile stays unset, which FakeDialogs reports as a cancelled panel.
        QTest::newRow("cancelled")
            << u"Text Editor"_s << QString() << QString() << u"Default"_s << qsizetype(0);
    }

    void otherApp()
    {
        QFETCH(QString, entryName);
        QFETCH(QString, chosen);
        QFETCH(QString, existing);
        QFETCH(QString, expectedName);
        QFETCH(qsizetype, profiles);
        installApp(u"org.example.Editor"_s, entryName);
        if (!existing.isEmpty()) {
            store().createProfile(u"org.example.Editor"_s, existing);
            // Going back to the default profile makes a switch to "Mine" visible in the shown
            // profile's name.
            store().activateProfile(std::nullopt);
        }
        showBar();
        // A ".desktop" choice picks the entry installApp wrote; any other name becomes a plain
        // file in the home folder.
        if (chosen.endsWith(u".desktop"))
            m_dialogs.chosenFile = entryPath(u"org.example.Editor"_s);
        else if (!chosen.isEmpty())
            m_dialogs.chosenFile = writeFile(chosen, "notes");

        chooseFromAddMenu(u"Other App…"_s);
        // Exactly one open panel limited to applications, with its prompt and a starting folder
        // that exists.
        QCOMPARE(m_dialogs.panels.size(), 1);
        const FilePanel& panel = m_dialogs.panels.first();
        QCOMPARE(panel.mode, FilePanel::Mode::open);
        QCOMPARE(panel.content, FilePanel::Content::applications);
        QCOMPARE(panel.prompt, u"Add Profile"_s);
        QVERIFY(QFileInfo(panel.directory).isDir());
        QCOMPARE(store().profile().name, expectedName);
        QCOMPARE(store().appProfiles().size(), profiles);
        // Cancel and a file that is no app end without a word.
        QVERIFY(m_dialogs.errors.isEmpty());
    }

    void deleteShownAppProfile()
    {
        store().createProfile(u"org.example.Keep"_s, u"Keep"_s);
        store().createProfile(u"org.example.Gone"_s, u"Gone"_s);
        showBar();
        // Counters are taken after setup so only the deletion's effects are compared.
        m_listChanges = 0;
        const int changes = m_changes;

        // Gone was created last and is therefore shown, so the button deletes Gone and the default
        // profile takes its place.
        QTest::mouseClick(m_bar->deleteButton(), Qt::LeftButton);
        QCOMPARE(store().activeBundleID(), std::nullopt);
        QCOMPARE(profileNames(store().appProfiles()), QStringList{u"Keep"_s});
        QCOMPARE(pickerRows(), (QStringList{u"Default"_s, u"---"_s, u"Keep"_s}));
        QCOMPARE(m_bar->profilePicker()->currentText(), u"Default"_s);
        QVERIFY(!m_bar->deleteButton()->isEnabled());
        QCOMPARE(m_listChanges, 1);
        QCOMPARE(m_changes, changes + 1);
        QCOMPARE(profileNames(savedLibrary().appProfiles), QStringList{u"Keep"_s});

        // With the default profile shown there is nothing to delete.
        m_bar->deleteAppProfile();
        QCOMPARE(store().appProfiles().size(), 1);
    }

    void recentFolders_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("default profile") << QString() << false;
        // Its desktop entry declares a MIME type, which is what makes its profile eligible for
        // recent folders.
        QTest::newRow("app that edits documents") << u"org.example.Writer"_s << true;
        QTest::newRow("app that edits nothing") << u"org.example.Viewer"_s << false;
        // Created after installation, so the profile starts with recent folders and the action has
        // nothing to add.
        QTest::newRow("already has recent folders") << u"org.example.Done"_s << false;
    }

    void recentFolders()
    {
        QFETCH(QString, shown);
        QFETCH(bool, enabled);
        // These profiles exist before their apps are installed, so they start without the
        // recent-folder keys.
        for (const QString& id : {u"org.example.Writer"_s, u"org.example.Viewer"_s}) {
            store().createProfile(id, id);
            store().activateProfile(std::nullopt);
        }
        // Installed only now: the profiles above start without the keys.
        installApp(u"org.example.Writer"_s, u"Writer"_s, "MimeType=text/plain;\n");
        installApp(u"org.example.Done"_s, u"Done"_s, "MimeType=text/plain;\n");
        installApp(u"org.example.Viewer"_s, u"Viewer"_s);
        store().createProfile(u"org.example.Done"_s, u"Done"_s);
        QVERIFY(store().profile().usesRecentFolders());
        // An empty row value selects the default profile.
        store().activateProfile(shown.isEmpty() ? std::nullopt : std::optional<QString>(shown));
        showBar();

        m_bar->transferMenu()->popup(QPoint(0, 0));
        // The layout of the transfer menu is fixed; only the enabled state of the first entry
        // depends on the shown profile.
        QCOMPARE(entries(m_bar->transferMenu()),
                 (QStringList{u"Add Recent Folders"_s, u"---"_s, u"Export This Profile…"_s,
                              u"Export All Profiles…"_s, u"---"_s, u"Import Profiles…"_s}));
        QCOMPARE(m_bar->addRecentFoldersAction()->isEnabled(), enabled);
        for (QAction* action : m_bar->transferMenu()->actions()) {
            if (action != m_bar->addRecentFoldersAction())
                QVERIFY(action->isEnabled());
        }
        m_bar->transferMenu()->hide();
        if (!enabled)
            return;

        const int changes = m_changes;
        // Adding the keys is a single change and is saved at once, after which the entry is
        // disabled.
        chooseFromTransferMenu(u"Add Recent Folders"_s);
        QVERIFY(store().profile().usesRecentFolders());
        QCOMPARE(m_changes, changes + 1);
        QVERIFY(savedLibrary().appProfiles.contains(store().profile()));
        m_bar->transferMenu()->popup(QPoint(0, 0));
        QVERIFY(!m_bar->addRecentFoldersAction()->isEnabled());
        m_bar->transferMenu()->hide();
    }

    void folderAccessAfterAdd_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<bool>("needsAccess");
        QTest::addColumn<int>("requests");
        // Folder access is requested only when the new profile uses recent folders and access is
        // missing.
        QTest::newRow("recent folders, access missing") << u"Writer"_s << true << 1;
        QTest::newRow("recent folders, access present") << u"Writer"_s << false << 0;
        QTest::newRow("no recent folders, access missing") << u"Viewer"_s << true << 0;
    }

    void folderAccessAfterAdd()
    {
        QFETCH(QString, app);
        QFETCH(bool, needsAccess);
        QFETCH(int, requests);
        installApp(u"org.example.Writer"_s, u"Writer"_s, "MimeType=text/plain;\n");
        installApp(u"org.example.Viewer"_s, u"Viewer"_s);
        m_running = runningFrom({u"org.example.Writer=Writer"_s, u"org.example.Viewer=Viewer"_s});
        m_needsAccess = needsAccess;
        showBar();
        auto* banner = new QWidget;
        m_bar->setFolderAccessBanner(banner);
        QVERIFY(banner->isHidden());

        chooseFromAddMenu(app);
        // Never inside the menu's action: on a later turn of the event loop.
        QCOMPARE(m_accessRequests, 0);
        QCoreApplication::processEvents();
        QCOMPARE(m_accessRequests, requests);
        QCOMPARE(banner->isVisible(), requests > 0);

        // Once access exists, refreshing the banner hides it again.
        m_needsAccess = false;
        m_bar->updateFolderAccessBanner();
        QVERIFY(banner->isHidden());
    }

    void followToggle()
    {
        showBar();
        QCheckBox* toggle = m_bar->followToggle();
        QCOMPARE(toggle->text(), u"Switch with the app in front"_s);
        QVERIFY(toggle->isChecked());

        // Unchecking stores false in the preferences under the store's key and counts as one list
        // change.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!store().followsFrontmostApp());
        QVERIFY(m_env->preferences.values.contains(ProfileStore::followsFrontmostAppKey));
        QVERIFY(!m_env->preferences.values.value(ProfileStore::followsFrontmostAppKey).toBool());
        QCOMPARE(m_listChanges, 1);

        // The checkbox follows the store when the setting changes elsewhere.
        store().setFollowsFrontmostApp(true);
        QVERIFY(toggle->isChecked());
    }

    void everyControlIsNamed()
    {
        showBar();
        const QList<QWidget*> controls{m_bar->profilePicker(), m_bar->addButton(),
                                       m_bar->deleteButton(), m_bar->transferButton(),
                                       m_bar->followToggle()};
        QSet<QString> names;
        for (QWidget* control : controls) {
            QVERIFY(!control->accessibleName().isEmpty());
            names.insert(control->accessibleName());
        }
        // A set as large as the control list means no two controls share an accessible name.
        QCOMPARE(names.size(), controls.size());
        QCOMPARE(m_bar->addButton()->toolTip(), u"Add a profile for an app"_s);
        QCOMPARE(m_bar->deleteButton()->toolTip(), u"Delete this app profile"_s);
        QCOMPARE(m_bar->transferButton()->toolTip(), u"Export or import profiles"_s);
    }

    // The bar sits at the top of the sidebar, whose width gives its texts all
    // the room they need at the window's smallest size, in any font size.
    void editorWindowShowsTheBar_data()
    {
        QTest::addColumn<qreal>("pointSize");
        QTest::newRow("usual font") << 9.0;
        QTest::newRow("large font") << 14.0;
    }

    void editorWindowShowsTheBar()
    {
        QFETCH(qreal, pointSize);
        const QFont before = QApplication::font();
        QFont font = before;
        font.setPointSizeF(pointSize);
        QApplication::setFont(font);
        // The scope guard restores the font even when a QVERIFY below returns early, so later
        // tests keep the usual font.
        const auto restore = qScopeGuard([&] { QApplication::setFont(before); });

        EditorWindow window(store());
        window.resize(EditorWindow::minimumWidth, EditorWindow::minimumHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ProfileBar* bar = window.profileBar();
        QVERIFY(bar);
        QVERIFY(window.editorView()->sidebar()->isAncestorOf(bar));
        QVERIFY(bar->isVisible());
        QCheckBox* toggle = bar->followToggle();
        // A width at least the size hint means the toggle's text is not clipped at the window's
        // minimum size.
        QVERIFY2(toggle->width() >= toggle->sizeHint().width(),
                 qPrintable(u"%1 < %2"_s.arg(toggle->width()).arg(toggle->sizeHint().width())));
        QVERIFY(window.editorView()->sidebar()->width() >= EditorView::sidebarIdealWidth);
    }

    void exportFile_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QStringList>("exported");
        QTest::newRow("this profile, the default shown")
            << false << QString() << u"Vostrel – Default.json"_s << QStringList{u"Default"_s};
        QTest::newRow("this profile, an app profile shown")
            << false << u"Notes"_s << u"Vostrel – Notes.json"_s << QStringList{u"Notes"_s};
        // Slashes in the profile name become hyphens, so "../../etc/A/B" gives "..-..-etc-A-B" and
        // the suggested name names one file.
        QTest::newRow("a name with slashes stays one file name")
            << false << u"../../etc/A/B"_s << u"Vostrel – ..-..-etc-A-B.json"_s
            << QStringList{u"../../etc/A/B"_s};
        // Exporting everything lists the default first, then the app profiles by name.
        QTest::newRow("all profiles") << true << u"Notes"_s << u"Vostrel Profiles.json"_s
                                      << QStringList{u"Default"_s, u"Notes"_s, u"Other"_s};
    }

    void exportFile()
    {
        QFETCH(bool, all);
        QFETCH(QString, shownName);
        QFETCH(QString, suggested);
        QFETCH(QStringList, exported);
        // Other is created and the default shown again, so in single-profile rows only the shown
        // profile is exported.
        store().createProfile(u"org.example.Other"_s, u"Other"_s);
        store().activateProfile(std::nullopt);
        if (!shownName.isEmpty())
            store().createProfile(u"org.example.Notes"_s, shownName);
        showBar();
        const QString target = m_env->home.path() + u"/export.json"_s;
        m_dialogs.chosenFile = target;

        chooseFromTransferMenu(all ? u"Export All Profiles…"_s : u"Export This Profile…"_s);
        QCOMPARE(m_dialogs.panels.size(), 1);
        QCOMPARE(m_dialogs.panels.first().mode, FilePanel::Mode::save);
        QCOMPARE(m_dialogs.panels.first().content, FilePanel::Content::json);
        QCOMPARE(m_dialogs.panels.first().suggestedName, suggested);
        QVERIFY(!m_dialogs.panels.first().suggestedName.contains(u'/'));
        QVERIFY(m_dialogs.errors.isEmpty());

        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(profileNames(ProfileStore::decodeExportProfiles(bytes)), exported);
        QCOMPARE(QJsonDocument::fromJson(bytes).object().value(u"format"_s).toString(),
                 u"Vostrel Profiles"_s);
        // Written privately, like the library.
        QVERIFY(!(file.permissions() & (QFile::ReadOther | QFile::ReadGroup)));
    }

    void exportCarriesPictures()
    {
        const QByteArray png = pngOf(Qt::blue);
        const QString iconID = KeyPictureStore::makeImageID(png);
        // The picture is stored before a key references it, so the export can find its bytes by
        // identifier.
        QVERIFY(KeyPictureStore::savePicture(png, iconID));
        KeypadProfile shown = store().profile();
        shown.pages[0].buttons[0].iconID = iconID;
        store().applyProfile(shown);
        showBar();
        m_dialogs.chosenFile = m_env->home.path() + u"/export.json"_s;

        chooseFromTransferMenu(u"Export This Profile…"_s);
        QFile file(*m_dialogs.chosenFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(ProfileStore::decodeExportImages(file.readAll()).value(iconID), png);
    }

    void exportFailures_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("a folder that does not exist") << u"missing/export.json"_s;
        // "taken" is an existing folder holding a file, so the export cannot replace it with a
        // file.
        QTest::newRow("a folder in the file's place") << u"taken"_s;
    }

    void exportFailures()
    {
        QFETCH(QString, target);
        QVERIFY(QDir(m_env->home.path()).mkdir(u"taken"_s));
        QVERIFY(writeFile(u"taken/keep.txt"_s, "kept").size() > 0);
        showBar();
        const QMap<QString, QByteArray> before = snapshot(m_env->home.path());
        m_dialogs.chosenFile = m_env->home.path() + u'/' + target;

        chooseFromTransferMenu(u"Export This Profile…"_s);
        QCOMPARE(m_dialogs.errors.size(), 1);
        QVERIFY(m_dialogs.errors.first().startsWith(u"The profiles could not be exported"_s));
        QVERIFY(!QFileInfo(m_env->home.path() + u"/missing"_s).exists());
        QVERIFY(QFileInfo(m_env->home.path() + u"/taken/keep.txt"_s).isFile());
        // An unchanged snapshot shows the failed export neither created, removed nor altered any
        // file in the home folder.
        QCOMPARE(snapshot(m_env->home.path()), before);
    }

    void exportReplacesAWholeFile()
    {
        showBar();
        // A 100000-byte file is longer than the export, so exact equality below proves no leftover
        // tail remains.
        const QString target = writeFile(u"export.json"_s, QByteArray(100000, 'x'));
        m_dialogs.chosenFile = target;
        chooseFromTransferMenu(u"Export All Profiles…"_s);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), store().exportData(true));
    }

    void exportCancelled()
    {
        showBar();
        // With chosenFile unset the panel counts as cancelled and no JSON file may appear.
        chooseFromTransferMenu(u"Export All Profiles…"_s);
        QCOMPARE(m_dialogs.panels.size(), 1);
        QVERIFY(m_dialogs.errors.isEmpty());
        QVERIFY(QDir(m_env->home.path()).entryList({u"*.json"_s}, QDir::Files).isEmpty());
    }

    void importConfirmation_data()
    {
        QTest::addColumn<QStringList>("inFile");
        QTest::addColumn<Slot>("script");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("names");
        QTest::addColumn<bool>("replaces");

        // Profiles as "bundle-id=Name", or "=Name" for a default profile; the
        // store has an app profile for org.example.Have.
        QTest::newRow("new app profiles, no scripts")
            << QStringList{u"org.example.A=Alpha"_s, u"org.example.B=Beta"_s} << Slot::none
            << u"Import 2 profile(s)?"_s << u"Alpha, Beta"_s << false;
        QTest::newRow("a default profile is named as such and replaces")
            << QStringList{u"org.example.A=Alpha"_s, u"=Everyday"_s} << Slot::none
            << u"Import 2 profile(s)?"_s << u"Alpha, Default profile"_s << true;
        // An app profile replacing one already on this computer is counted and listed in file
        // order like the new ones.
        QTest::newRow("replacing ones are counted too")
            << QStringList{u"org.example.Have=Have"_s, u"org.example.A=Alpha"_s, u"=Everyday"_s}
            << Slot::none << u"Import 3 profile(s)?"_s << u"Have, Alpha, Default profile"_s << true;
        QTest::newRow("a script on a tap") << QStringList{u"org.example.A=Alpha"_s} << Slot::tap
                                           << u"Import 1 profile(s)?"_s << u"Alpha"_s << false;
        QTest::newRow("a script on a long press")
            << QStringList{u"org.example.A=Alpha"_s} << Slot::longPress << u"Import 1 profile(s)?"_s
            << u"Alpha"_s << false;
        QTest::newRow("a script only in a toggled face")
            << QStringList{u"org.example.A=Alpha"_s} << Slot::toggledFace
            << u"Import 1 profile(s)?"_s << u"Alpha"_s << false;
        QTest::newRow("a script in a macro inside a macro")
            << QStringList{u"org.example.A=Alpha"_s} << Slot::nestedMacro
            << u"Import 1 profile(s)?"_s << u"Alpha"_s << false;
        QTest::newRow("a script on a folder page")
            << QStringList{u"org.example.A=Alpha"_s} << Slot::folderPage
            << u"Import 1 profile(s)?"_s << u"Alpha"_s << false;
    }

    void importConfirmation()
    {
        QFETCH(QStringList, inFile);
        QFETCH(Slot, script);
        QFETCH(QString, message);
        QFETCH(QString, names);
        QFETCH(bool, replaces);
        store().createProfile(u"org.example.Have"_s, u"Have"_s);
        store().activateProfile(std::nullopt);

        QList<KeypadProfile> profiles;
        for (const QString& spec : inFile) {
            // Everything before the first "=" is the identifier, everything after it the name; an
            // empty identifier yields a default profile.
            const QString id = spec.section(u'=', 0, 0);
            const QString name = spec.section(u'=', 1);
            profiles << (id.isEmpty() ? defaultProfile(name) : appProfile(id, name));
        }
        // Scripts go into the last profile, so in the multi-profile rows the first profiles cannot
        // trigger the warning.
        KeypadButton& key = profiles.last().pages[0].buttons[1];
        const KeypadAction shell = KeypadAction::ShellCommand{u"touch /tmp/x"_s};
        switch (script) {
        case Slot::none:
            break;
        case Slot::tap:
            key.action = shell;
            break;
        case Slot::longPress:
            key.longPressAction = shell;
            break;
        case Slot::toggledFace:
            key.toggledFace = KeyFace{u"On"_s, std::nullopt, std::nullopt, shell};
            break;
        case Slot::nestedMacro: {
            const KeypadAction inner =
                KeypadAction::Macro{{MacroStep{QUuid::createUuid(), shell, 0}}};
            key.action = KeypadAction::Macro{
                {MacroStep{QUuid::createUuid(), KeypadAction::TypeText{u"x"_s}, 0},
                 MacroStep{QUuid::createUuid(), inner, 0}}};
            break;
        }
        case Slot::folderPage:
            // The second page is reached through a folder key, so a script there must be found as
            // well.
            profiles.last().pages[1].buttons[0].action = KeypadAction::AppleScript{u"beep"_s};
            break;
        }
        showBar();
        const QByteArray before = library();

        importFile(exportDocument(profiles), false);
        QVERIFY(m_dialogs.errors.isEmpty());
        QCOMPARE(m_dialogs.confirmations.size(), 1);
        const Confirmation& asked = m_dialogs.confirmations.first();
        QCOMPARE(asked.message, message);
        QCOMPARE(asked.confirmTitle, u"Import"_s);
        QCOMPARE(asked.cancelTitle, u"Cancel"_s);
        // Paragraphs are separated by blank lines: names first, then the replacement paragraph
        // when something is replaced, then the script warning when the file holds scripts.
        const QStringList paragraphs = asked.informativeText.split(u"\n\n"_s);
        QCOMPARE(paragraphs.first(), names);
        const QString replacement =
            u"Profiles on this computer for the same apps are replaced, and "
            u"so is the default profile if the file contains one."_s;
        const QString warning = u"These profiles contain AppleScript or shell commands that run on "
                                u"this computer when a key is pressed. Only import profiles from "
                                u"people you trust."_s;
        QCOMPARE(paragraphs.contains(replacement), replaces);
        const bool scripts = script != Slot::none;
        QCOMPARE(paragraphs.contains(warning), scripts);
        // Exactly those paragraphs and no others, e.g. 1 + 1 + 0 = 2 for a replacing import
        // without scripts.
        QCOMPARE(paragraphs.size(), 1 + int(replaces) + int(scripts));
        QCOMPARE(asked.style, scripts ? Confirmation::Style::critical : Confirmation::Style::plain);
        // With scripts in the file Return does not import.
        QCOMPARE(asked.cancelIsDefault, scripts);

        // Declined: nothing changed, on disk or in memory.
        QCOMPARE(library(), before);
        QCOMPARE(profileNames(store().appProfiles()), QStringList{u"Have"_s});
        QCOMPARE(store().profile().name, u"Default"_s);
    }

    void importConfirmed()
    {
        const QByteArray png = pngOf(Qt::green);
        const QString iconID = KeyPictureStore::makeImageID(png);
        // Replaces the shown app profile with a one-page profile whose key carries a picture
        // included in the file.
        KeypadProfile pictured = appProfile(u"org.example.Have"_s, u"Have (new)"_s, u"Main: p@0"_s);
        pictured.pages[0].buttons[0].iconID = iconID;
        const QList<KeypadProfile> profiles{pictured, appProfile(u"org.example.A"_s, u"Alpha"_s),
                                            defaultProfile(u"Everyday"_s)};
        store().createProfile(u"org.example.Have"_s, u"Have"_s);
        showBar();
        // Counters reset after setup so the whole import must amount to one change and one list
        // change.
        m_changes = 0;
        m_listChanges = 0;

        importFile(exportDocument(profiles, {{iconID, png}}), true);
        QVERIFY2(m_dialogs.errors.isEmpty(), qPrintable(m_dialogs.errors.join(u'\n')));
        QVERIFY(m_dialogs.notices.isEmpty());
        // The shown app profile was replaced and stays the shown one.
        QCOMPARE(store().activeBundleID(), u"org.example.Have"_s);
        QCOMPARE(store().profile(), pictured);
        QCOMPARE(store().defaultProfile(), profiles.last());
        QCOMPARE(profileNames(store().appProfiles()), (QStringList{u"Alpha"_s, u"Have (new)"_s}));
        QCOMPARE(pickerRows(), (QStringList{u"Default"_s, u"---"_s, u"Alpha"_s, u"Have (new)"_s}));
        QCOMPARE(m_changes, 1);
        QCOMPARE(m_listChanges, 1);
        const ProfileStore::Library saved = savedLibrary();
        QCOMPARE(saved.defaultProfile, profiles.last());
        QCOMPARE(saved.appProfiles, store().appProfiles());
        // The picture from the file is now stored under its identifier with the same bytes.
        QFile picture(*KeyPictureStore::pictureFilePath(iconID));
        QVERIFY(picture.open(QIODevice::ReadOnly));
        QCOMPARE(picture.readAll(), png);
    }

    void importCancelledStoresNothing()
    {
        const QByteArray png = pngOf(Qt::yellow);
        const QString iconID = KeyPictureStore::makeImageID(png);
        KeypadProfile pictured = appProfile(u"org.example.A"_s, u"Alpha"_s, u"Main: p@0"_s);
        pictured.pages[0].buttons[0].iconID = iconID;
        store().createProfile(u"org.example.Have"_s, u"Have"_s);
        showBar();
        m_changes = 0;
        m_listChanges = 0;
        // The data folder is snapshotted because pictures and library both live there and
        // declining must write neither.
        const QMap<QString, QByteArray> before = snapshot(m_env->home.vostrelData());

        importFile(exportDocument({pictured, defaultProfile(u"Everyday"_s)}, {{iconID, png}}),
                   false);
        QCOMPARE(m_dialogs.confirmations.size(), 1);
        QCOMPARE(snapshot(m_env->home.vostrelData()), before);
        QVERIFY(!QFileInfo::exists(*KeyPictureStore::pictureFilePath(iconID)));
        QCOMPARE(m_changes, 0);
        QCOMPARE(m_listChanges, 0);
    }

    void importErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("not an export")
            << u"other"_s << u"The file is not a Vostrel profile export."_s;
        QTest::newRow("no usable profile") << u"unusable"_s << u"The file contains no profiles."_s;
        // Only the prefix is fixed; the reason the system gives follows the colon.
        QTest::newRow("missing file") << u"missing"_s << u"The file “%1” could not be read: "_s;
        QTest::newRow("a folder")
            << u"folder"_s << u"The file “%1” could not be read: it is not a regular file."_s;
        QTest::newRow("a pipe") << u"pipe"_s
                                << u"The file “%1” could not be read: it is not a regular file."_s;
    }

    void importErrors()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        store().createProfile(u"org.example.Have"_s, u"Have"_s);
        showBar();
        const QMap<QString, QByteArray> before = snapshot(m_env->home.vostrelData());

        const QString path = m_env->home.path() + u"/import.json"_s;
        // Each kind prepares the path differently: foreign JSON, an export whose only profile is
        // rejected, nothing at all, a folder or a named pipe.
        if (kind == u"other") {
            writeFile(u"import.json"_s, R"({"format": "Something else", "profiles": []})");
        } else if (kind == u"unusable") {
            KeypadProfile tooWide = appProfile(u"org.example.A"_s, u"Alpha"_s);
            tooWide.columns = 9;
            writeFile(u"import.json"_s, exportDocument({tooWide}));
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == u"pipe") {
            // mkfifo creates a named pipe readable by the owner; the import must reject it as not
            // a regular file instead of reading it.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        m_dialogs.chosenFile = path;
        m_dialogs.confirmAnswer = true;

        chooseFromTransferMenu(u"Import Profiles…"_s);
        QCOMPARE(m_dialogs.errors.size(), 1);
        // The chosen path is filled in for %1 before the prefix comparison.
        error.replace(u"%1"_s, path);
        QVERIFY2(m_dialogs.errors.first().startsWith(error), qPrintable(m_dialogs.errors.first()));
        // Errors end the import before any confirmation is asked.
        QVERIFY(m_dialogs.confirmations.isEmpty());
        QCOMPARE(snapshot(m_env->home.vostrelData()), before);
        QCOMPARE(profileNames(store().appProfiles()), QStringList{u"Have"_s});
    }

    void importReportsWhatWasLeftOut()
    {
        KeypadProfile tooWide = appProfile(u"org.example.Wide"_s, u"Wide"_s);
        tooWide.columns = 9;
        const QByteArray png = pngOf(Qt::cyan);
        const QString goodID = KeyPictureStore::makeImageID(png);
        // This identifier comes from other bytes yet carries the PNG, so the picture does not
        // match it and is left out.
        const QString wrongID = KeyPictureStore::makeImageID("other bytes");
        showBar();

        importFile(exportDocument({appProfile(u"org.example.A"_s, u"Alpha"_s), tooWide},
                                  {{goodID, png}, {wrongID, png}}),
                   true);
        QCOMPARE(m_dialogs.confirmations.size(), 1);
        const Confirmation& asked = m_dialogs.confirmations.first();
        // Only one of the two profiles counts; the rejected one is named in the confirmation with
        // the reason for leaving it out.
        QCOMPARE(asked.message, u"Import 1 profile(s)?"_s);
        QVERIFY2(asked.informativeText.contains(u"“Wide”: Its grid of 9 × 3 keys"_s),
                 qPrintable(asked.informativeText));

        QCOMPARE(profileNames(store().appProfiles()), QStringList{u"Alpha"_s});
        QVERIFY(QFileInfo::exists(*KeyPictureStore::pictureFilePath(goodID)));
        QVERIFY(!QFileInfo::exists(*KeyPictureStore::pictureFilePath(wrongID)));
        // The import still succeeds, and a single notice reports the one picture left out.
        QCOMPARE(m_dialogs.notices.size(), 1);
        QVERIFY2(m_dialogs.notices.first().informativeText.contains(
                     u"1 picture(s): The picture does not match its identifier."_s),
                 qPrintable(m_dialogs.notices.first().informativeText));
    }

    void importThatCannotBeSavedChangesNothing()
    {
        store().createProfile(u"org.example.Have"_s, u"Have"_s);
        showBar();
        m_listChanges = 0;
        // The library's place is taken: the merged library cannot be written.
        QVERIFY(QFile::remove(libraryPath()));
        QVERIFY(QDir().mkdir(libraryPath()));

        importFile(exportDocument({appProfile(u"org.example.A"_s, u"Alpha"_s)}), true);
        QCOMPARE(m_dialogs.errors.size(), 1);
        QVERIFY2(m_dialogs.errors.first().startsWith(u"The profiles could not be saved"_s),
                 qPrintable(m_dialogs.errors.first()));
        // A failed save leaves the store's profiles in memory unchanged and announces no list
        // change.
        QCOMPARE(profileNames(store().appProfiles()), QStringList{u"Have"_s});
        QCOMPARE(m_listChanges, 0);
    }
};

// QTEST_MAIN creates the application object and runs every private slot, calling init before and
// cleanup after each test.
QTEST_MAIN(TestProfileBar)
#include "TestProfileBar.moc"
