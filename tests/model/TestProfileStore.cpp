// The profile store on real files: the library and pictures in a temporary
// data folder, settings in a real settings file, apps as desktop entries in a
// temporary application folder.

#include "model/KeyPictureStore.h"
#include "model/ProfileStore.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/SettingsPreferences.h"

#include "support/ProfileLayout.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

// These identifiers drive both the preset catalogue in Harness::open and the desktop entries
// written in initTestCase. Which of them has a preset, and which declares MIME types, decides the
// results that createProfileContents, operations and the import tests expect.
const QString editorID = u"org.example.Editor"_s;   // has a preset
const QString writerID = u"org.example.Writer"_s;   // no preset, edits documents
const QString viewerID = u"org.example.Viewer"_s;   // preset without recent folders
const QString browserID = u"org.example.Browser"_s; // no preset, no documents

// Set in the environment of a copy of this test that runs one case with a
// data folder it cannot change: how that copy was started.
const char* const readOnlyDataVariable = "VOSTREL_TEST_READ_ONLY_DATA";

// Builds a 4 × 3 profile with one page named Main that holds the given keys. The profile and the
// page get fresh UUIDs, so two calls never compare equal, even with the same name. A bundle
// identifier of nullopt makes it a default profile rather than an app profile.
KeypadProfile profile(const QString& name, std::optional<QString> bundleID,
                      QList<KeypadButton> keys = {})
{
    KeypadProfile p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.columns = 4;
    p.rows = 3;
    p.pages = {KeypadPage{QUuid::createUuid(), u"Main"_s, std::move(keys), false}};
    p.appBundleID = std::move(bundleID);
    return p;
}

// Returns an empty array when the file cannot be opened. A missing file therefore reads the same
// as an empty one, and comparisons against expected contents cannot tell the two apart.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first. This lets tests place files in the data folder before any store
// has made it, and lets libraryPath() + "/note.txt" turn the library's place into a folder. A
// failed QVERIFY here returns only from this helper; the failure is recorded and the calling test
// keeps running.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Encodes a solid w × h ARGB image as PNG bytes. The colour argument lets one test make two
// pictures whose bytes differ, and so two separate stored pictures.
QByteArray png(int w, int h, QColor color = Qt::red)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// A text key titled "pic" at the given position whose iconID names a picture. The identifier is
// used as given, so callers can pass differently spelled or made-up identifiers.
KeypadButton pictureKey(qint64 position, const QString& iconID)
{
    KeypadButton b = textKey(position, u"pic"_s);
    b.iconID = iconID;
    return b;
}

// Read from the environment at every call, so each path helper follows whatever home is current.
// That includes a home replaced in the middle of a case, and the folders a parent process hands to
// a copy.
QString vostrelData()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + u"/Vostrel"_s;
}

// The library file: the default profile plus every app profile, the file the store reads and
// saves.
QString libraryPath()
{
    return vostrelData() + u"/profiles.json"_s;
}

// The single-profile file; the tests expect it to be read only when no usable library is there.
QString legacyPath()
{
    return vostrelData() + u"/profile.json"_s;
}

// The INI settings file that SettingsPreferences and the direct QSettings reads in
// followsFrontmostAppSetting both use.
QString settingsPath()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Vostrel/Vostrel.conf"_s;
}

// Lists only names, which callers join to vostrelData() themselves. Folders are included because a
// folder standing in the library's place is set aside whole, under a name of the same pattern.
QStringList asideFiles()
{
    return QDir(vostrelData())
        .entryList({u"profiles.unreadable-*.json"_s},
                   QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

// A store on the real settings file, the real workspace and the catalogue of
// presets the tests know, counting what it writes and raises.
struct Harness
{
    // The settings path is taken when the Harness is built, so a Harness must be made after the
    // home it should use.
    SettingsPreferences preferences{settingsPath()};
    LinuxWorkspace workspace;
    // Created only by open(). Because it is declared after preferences and workspace, it is
    // destroyed before them and never outlives what it was built on.
    std::unique_ptr<ProfileStore> store;
    // Counts the saved signal, which the tests expect once per library write that succeeds.
    int saves = 0;
    // These are plain callbacks, not signals, so QSignalSpy cannot see them; tests read this list
    // instead.
    QStringList events; // "change" / "list", in order

    // Tests check files right after this call (migration, setting aside, removing pictures), so
    // they expect constructing the store to load the library. A second call replaces and destroys
    // the store made by the first.
    ProfileStore& open()
    {
        // Only Editor and Viewer have presets. The preset takes the grid size the store passes in
        // and carries one key titled "Preset key", which createProfileContents looks for.
        PresetCatalogue presets;
        presets.makeProfile = [](const QString& id, qint64 columns,
                                 qint64 rows) -> std::optional<KeypadProfile> {
            if (id != editorID && id != viewerID)
                return std::nullopt;
            KeypadProfile p = profile(u"Preset"_s, id, {textKey(0, u"Preset key"_s)});
            p.columns = columns;
            p.rows = rows;
            return p;
        };
        // Three answers: true for Editor, false for Viewer, and nullopt for apps with no preset.
        // createProfileContents relies on each of these.
        presets.offersRecentFolders = [](const QString& id) -> std::optional<bool> {
            if (id == editorID)
                return true;
            if (id == viewerID)
                return false;
            return std::nullopt;
        };
        store = std::make_unique<ProfileStore>(preferences, workspace, presets);
        // No context object is given, and the lambda captures this. The connection ends when the
        // store is destroyed, which happens with this Harness.
        QObject::connect(store.get(), &ProfileStore::saved, [this] { ++saves; });
        store->onChange = [this] { events << u"change"_s; };
        store->onListChange = [this] { events << u"list"_s; };
        return *store;
    }

    // Called after a test's setup steps, such as activating a profile, so the counts cover only
    // the step under test.
    void reset()
    {
        saves = 0;
        events.clear();
    }
};

using Operation = std::function<void(ProfileStore&)>;

// The operations of the table in `operations`, by name.
const QHash<QString, Operation>& operationsByName()
{
    // Built once on first use. operations() looks each data row's operation up here by name and
    // first checks that it exists, so every name in operations_data must have an entry.
    // resizeTooWide asks for 9 columns, past the 8 that the import limits allow. deleteOnlyPage
    // targets the single regular page of the profiles used in operations, and addRecent runs on
    // whichever profile is current.
    static const QHash<QString, Operation> table = {
        {u"apply"_s,
         [](ProfileStore& s) {
             // Renaming a copy of the current profile makes it differ, so applying it is expected
             // to save once; applyEqual applies an unchanged copy and expects nothing.
             KeypadProfile p = s.profile();
             p.name = u"Renamed"_s;
             s.applyProfile(p);
         }},
        {u"applyEqual"_s, [](ProfileStore& s) { s.applyProfile(KeypadProfile(s.profile())); }},
        {u"activateEditor"_s, [](ProfileStore& s) { s.activateProfile(editorID); }},
        {u"activateUnknown"_s, [](ProfileStore& s) { s.activateProfile(u"org.example.No"_s); }},
        {u"createWriter"_s, [](ProfileStore& s) { s.createProfile(writerID, u"Writer"_s); }},
        {u"createEditor"_s, [](ProfileStore& s) { s.createProfile(editorID, u"Ignored"_s); }},
        {u"deleteViewer"_s, [](ProfileStore& s) { s.deleteProfile(viewerID); }},
        {u"deleteEditor"_s, [](ProfileStore& s) { s.deleteProfile(editorID); }},
        {u"deleteUnknown"_s, [](ProfileStore& s) { s.deleteProfile(u"org.example.No"_s); }},
        {u"resize"_s, [](ProfileStore& s) { s.resizeGrid(3, 2); }},
        {u"resizeTooWide"_s, [](ProfileStore& s) { s.resizeGrid(9, 2); }},
        {u"addPage"_s, [](ProfileStore& s) { s.addPage(); }},
        {u"addFolderPage"_s, [](ProfileStore& s) { s.addFolderPage(); }},
        {u"deleteOnlyPage"_s, [](ProfileStore& s) { s.deletePage(s.profile().pages.first().id); }},
        {u"addRecent"_s, [](ProfileStore& s) { s.addRecentFoldersToProfile(); }},
    };
    // A reference to the function-local static, valid for the whole run.
    return table;
}

} // namespace

class TestProfileStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_apps;
    // A fresh temporary home for each case, made in init and dropped in cleanup. Tests that
    // simulate a second machine replace it mid-case. It stays null in a copy started by
    // libraryThatCannotBeSetAside.
    std::unique_ptr<TemporaryHome> home;

    // The checks of libraryThatCannotBeSetAside, run in a copy of this test
    // whose data folder cannot be changed.
    void checkHeldBackSaves(const QString& how);

private Q_SLOTS:
    // Runs once before any case, so every store in the run sees the same four apps.
    void initTestCase()
    {
        // The apps, as desktop entries in a system data folder of the test's
        // own; it stays for the whole run, as the desktop's folders do.
        QVERIFY(m_apps.isValid());
        // An entry lists MimeType only when given some. The tests treat an app with such a line as
        // one that edits documents: Writer gets Recent Folders and Browser does not.
        const auto entry = [this](const QString& id, const QByteArray& mimeTypes) {
            QByteArray text =
                "[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nExec=true\n";
            if (!mimeTypes.isEmpty())
                text += "MimeType=" + mimeTypes + "\n";
            writeAll(m_apps.filePath(u"share/applications/"_s + id + u".desktop"_s), text);
        };
        entry(writerID, "text/x-doc;");
        entry(editorID, "text/plain;");
        entry(viewerID, "image/png;");
        entry(browserID, {});
        // Replaces XDG_DATA_DIRS for this process and the copies it starts, so the test's share
        // folder is the only system data folder searched for desktop entries.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_apps.filePath(u"share"_s)));
    }

    // The copy must keep the XDG folders its parent prepared and passed in its environment, so no
    // temporary home is made there.
    void init()
    {
        // A copy running one case keeps the home it was started with.
        if (!qEnvironmentVariableIsSet(readOnlyDataVariable))
            home = std::make_unique<TemporaryHome>();
    }
    // Dropping the home after each case keeps one case's files out of the next.
    void cleanup() { home.reset(); }

    // Without any file, the store starts from a profile named Default and writes nothing. The
    // first edit is what creates the folder and the library.
    void firstLaunch()
    {
        Harness h;
        ProfileStore& store = h.open();
        QCOMPARE(store.profile().name, u"Default"_s);
        QCOMPARE(store.profile(), store.defaultProfile());
        QCOMPARE(store.profile().appBundleID, std::nullopt);
        QVERIFY(store.appProfiles().isEmpty());
        QCOMPARE(store.activeBundleID(), std::nullopt);
        QVERIFY(store.followsFrontmostApp());
        QVERIFY(!store.savesHeldBack());
        QVERIFY(!QFile::exists(libraryPath()));
        QCOMPARE(h.saves, 0);

        // The folder and the library are private to the user.
        store.addPage();
        // Modes are checked only after addPage, because nothing exists on disk before the first
        // save.
        QCOMPARE(fileMode(vostrelData()), 0700);
        QCOMPARE(fileMode(libraryPath()), 0600);
    }

    // Files left by another program, or an older one, become private too.
    void tightensAnExistingFolderAndLibrary()
    {
        // The library and folder are given world-readable modes first, and the 0755 and 0644
        // checks prove that took effect. The later checks therefore show the store changed them:
        // the folder at open, the library only once it is saved again.
        const ProfileStore::Library library{profile(u"D"_s, std::nullopt), {}};
        writeAll(libraryPath(), encodeDocument(library, JsonFormat::indented));
        QVERIFY(QFile::setPermissions(vostrelData(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ReadGroup |
                                                         QFile::ExeGroup | QFile::ReadOther |
                                                         QFile::ExeOther));
        QVERIFY(QFile::setPermissions(libraryPath(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(fileMode(vostrelData()), 0755);
        QCOMPARE(fileMode(libraryPath()), 0644);
        Harness h;
        ProfileStore& store = h.open();
        QCOMPARE(store.defaultProfile(), library.defaultProfile);
        QCOMPARE(fileMode(vostrelData()), 0700);
        store.addPage();
        QCOMPARE(h.saves, 1);
        QCOMPARE(fileMode(libraryPath()), 0600);
    }

    // The legacy file stands in for a missing library. It is not copied over until the first edit,
    // and it is never changed.
    void migratesTheSingleProfileFile()
    {
        const KeypadProfile old = profile(u"Old"_s, std::nullopt, {textKey(0, u"A"_s)});
        const QByteArray legacy = encodeDocument(old, JsonFormat::indented);
        writeAll(legacyPath(), legacy);
        {
            Harness h;
            ProfileStore& store = h.open();
            QCOMPARE(store.defaultProfile(), old);
            QVERIFY(store.appProfiles().isEmpty());
            QVERIFY(!QFile::exists(libraryPath()));
            store.addPage();
            QVERIFY(QFile::exists(libraryPath()));
        }
        // The legacy file is still byte for byte what was written, after the library has been
        // created.
        QCOMPARE(readAll(legacyPath()), legacy);
        // From now on the library is what counts; the old file is ignored.
        writeAll(legacyPath(), "not json");
        Harness h;
        QCOMPARE(h.open().defaultProfile().pages.size(), 2);
    }

    // Each row is a library the store cannot use. When folder is true, the contents go into
    // note.txt inside a folder at the library's path, not into a file at that path.
    void unreadableLibraryIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("folder");
        QTest::newRow("not JSON") << QByteArray("{\"defaultProfile\":") << false;
        QTest::newRow("missing appProfiles") << QByteArray("{\"defaultProfile\":{}}") << false;
        QTest::newRow("unknown action")
            << QByteArray(
                   "{\"appProfiles\":[],\"defaultProfile\":{\"id\":\"00000000-0000-0000-0000-"
                   "000000000001\",\"name\":\"D\",\"columns\":4,\"rows\":3,\"pages\":[{\"id\":"
                   "\"00000000-0000-0000-0000-000000000002\",\"name\":\"M\",\"buttons\":[{\"id\":"
                   "\"00000000-0000-0000-0000-000000000003\",\"position\":0,\"title\":\"x\","
                   "\"action\":{\"teleport\":{}}}]}]}}")
            << false;
        QTest::newRow("empty file") << QByteArray() << false;
        // A folder in the library's place, holding a file.
        QTest::newRow("a folder") << QByteArray("inside the folder") << true;
    }

    void unreadableLibraryIsSetAside()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, folder);
        // The path actually written: either the library file itself or the note inside the folder
        // standing in its place.
        const QString written = folder ? libraryPath() + u"/note.txt"_s : libraryPath();
        writeAll(written, contents);
        // A stored picture that no readable key names. It shows that the store keeps pictures when
        // the library's keys are unknown.
        const QByteArray picture = png(4, 4);
        const QString pictureID = KeyPictureStore::makeImageID(picture);
        QVERIFY(KeyPictureStore::storeDevicePicture(pictureID, picture));
        const KeypadProfile old = profile(u"Old"_s, std::nullopt);
        // The legacy file supplies the fallback that the store is expected to load in place of the
        // unreadable library.
        writeAll(legacyPath(), encodeDocument(old, JsonFormat::compact));

        Harness h;
        ProfileStore& store = h.open();
        // Setting the file aside worked, so the store is not holding saves back.
        QVERIFY(!store.savesHeldBack());
        // Falls back to the older file, as a missing library would.
        QCOMPARE(store.defaultProfile(), old);
        // The unreadable file is kept under a new name, byte for byte.
        const QStringList aside = asideFiles();
        // Exactly one set-aside entry, whose name comes from the store; the test reads it back
        // from the folder.
        QCOMPARE(aside.size(), 1);
        const QString asidePath = vostrelData() + u'/' + aside.first();
        QCOMPARE(QFileInfo(asidePath).isDir(), folder);
        const QString keptFile = folder ? asidePath + u"/note.txt"_s : asidePath;
        QCOMPARE(readAll(keptFile), contents);
        // The library's place is free afterwards, so the next save can create it.
        QVERIFY(!QFileInfo::exists(libraryPath()));
        // Its keys are unknown, so no picture was removed.
        QVERIFY(QFile::exists(*KeyPictureStore::pictureFilePath(pictureID)));

        // The first save writes a fresh regular file and leaves the set-aside copy untouched.
        store.addPage();
        QVERIFY(QFileInfo(libraryPath()).isFile());
        QCOMPARE(readAll(keptFile), contents);
    }

    // The name a library is set aside under is taken: the next free one is used.
    void setAsideNameClash()
    {
        // The set-aside names carry a timestamp to the second. Taking the names for now and the
        // next two seconds keeps a clash certain even if the clock ticks before the store sets the
        // file aside. The store is then expected to add a "-1" suffix.
        writeAll(libraryPath(), "not JSON");
        // Every name the store could choose in the next seconds is taken.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QStringList taken;
        for (int second = 0; second < 3; ++second) {
            const QString name = u"profiles.unreadable-"_s +
                                 now.addSecs(second).toString(u"yyyyMMdd-HHmmss"_s) + u".json"_s;
            writeAll(vostrelData() + u'/' + name, "taken " + name.toUtf8());
            taken << name;
        }
        Harness h;
        h.open();
        QStringList added = asideFiles();
        // Each taken name must still be there with its own text. removeOne leaves only what the
        // store added.
        for (const QString& name : std::as_const(taken)) {
            QVERIFY(added.removeOne(name));
            QCOMPARE(readAll(vostrelData() + u'/' + name), "taken " + name.toUtf8());
        }
        QCOMPARE(added.size(), 1);
        QVERIFY2(added.first().endsWith(u"-1.json"_s), qPrintable(added.first()));
        QCOMPARE(readAll(vostrelData() + u'/' + added.first()), QByteArray("not JSON"));
    }

    // A picture named anywhere in a library that was set aside is kept on
    // every later launch: the library may be mended and brought back.
    void picturesOfASetAsideLibraryStay_data()
    {
        QTest::addColumn<QString>("mention"); // how the set-aside text names the picture
        QTest::newRow("as a key writes it") << u"\"iconID\": \"image:%1\""_s;
        QTest::newRow("upper-case digits") << u"\"iconID\": \"IMAGE:%1\""_s;
        QTest::newRow("in broken JSON") << u"iconID image:%1 }]]"_s;
    }

    // The library written here is cut off after its first key, so the first launch sets it aside.
    // Each row spells the picture the way the data row's mention shows.
    void picturesOfASetAsideLibraryStay()
    {
        QFETCH(QString, mention);
        const QByteArray kept = png(4, 4, Qt::red);
        const QByteArray unused = png(4, 4, Qt::blue);
        const QString keptID = KeyPictureStore::makeImageID(kept);
        const QString unusedID = KeyPictureStore::makeImageID(unused);
        QVERIFY(KeyPictureStore::storeDevicePicture(keptID, kept));
        QVERIFY(KeyPictureStore::storeDevicePicture(unusedID, unused));
        // In the upper-case row, both the prefix (in the mention) and the digits are written in
        // capitals.
        QString digits = *KeyPictureStore::pictureDigits(keptID);
        if (mention.contains(u"IMAGE"_s))
            digits = digits.toUpper();
        writeAll(libraryPath(), "{\"defaultProfile\": {" + mention.arg(digits).toUtf8());

        // Over three launches, the kept picture must survive each one. The unused picture is still
        // there after launch 1, when no readable keys are known. It is gone from launch 2 on, once
        // the library written by launch 1's addPage is read and the mentions in the set-aside file
        // are honoured.
        for (int launch = 1; launch <= 3; ++launch) {
            Harness h;
            ProfileStore& store = h.open();
            store.addPage();
            QVERIFY2(QFile::exists(*KeyPictureStore::pictureFilePath(keptID)),
                     qPrintable(u"launch %1"_s.arg(launch)));
            // The clean-up itself still runs from the second launch on.
            QCOMPARE(QFile::exists(*KeyPictureStore::pictureFilePath(unusedID)), launch == 1);
        }
        // Later launches find a readable library, so nothing more is set aside.
        QCOMPARE(asideFiles().size(), 1);
    }

    // The library can be neither read nor set aside: saves are held back, the
    // store says so, and an import that cannot be saved fails. Run in a copy
    // of this test that cannot change the data folder (tests run as root,
    // whom file permissions do not stop).
    void libraryThatCannotBeSetAside_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only mount") << u"mount"_s;
        QTest::newRow("another user") << u"user"_s;
    }

    // One function plays two roles. In the parent it prepares a shared home and starts a copy of
    // the binary for one row. In the copy, where readOnlyDataVariable holds the row's way, it runs
    // checkHeldBackSaves. The skip for the other row is only a guard, since the copy is asked to
    // run a single row.
    void libraryThatCannotBeSetAside()
    {
        QFETCH(QString, how);
        if (const QString inside = qEnvironmentVariable(readOnlyDataVariable); !inside.isEmpty()) {
            if (inside != how)
                QSKIP("the other way is checked by its own copy");
            checkHeldBackSaves(how);
            return;
        }

        // A home the copy can reach whoever it runs as.
        QTemporaryDir shared(QDir::tempPath() + u"/vostrel-held-back-XXXXXX"_s);
        QVERIFY(shared.isValid());
        const QString root = shared.path();
        for (const QString& sub : {u"home"_s, u"data/Vostrel"_s, u"config"_s, u"cache"_s})
            QVERIFY(QDir().mkpath(root + u'/' + sub));
        // An unreadable library next to a readable legacy file named Fallback, which
        // checkHeldBackSaves expects the copy to load.
        writeAll(root + u"/data/Vostrel/profiles.json"_s, "{\"defaultProfile\": [unreadable");
        writeAll(root + u"/data/Vostrel/profile.json"_s,
                 encodeDocument(profile(u"Fallback"_s, std::nullopt), JsonFormat::compact));

        QStringList command;
        // unshare -rm makes a user namespace, with the caller mapped to root, and a mount
        // namespace. It is first tried with true, so the case skips where that is not allowed. The
        // shell's $0 is "sh"; it bind-mounts the data folder onto itself read-only ($1), then
        // execs the test binary ($2) with the single row ($3).
        if (how == u"mount") {
            if (QStandardPaths::findExecutable(u"unshare"_s).isEmpty() ||
                QProcess::execute(u"unshare"_s, {u"-rm"_s, u"true"_s}) != 0)
                QSKIP("no mount namespace may be made here (unshare -rm fails)");
            command = {u"unshare"_s,
                       u"-rm"_s,
                       u"/bin/sh"_s,
                       u"-c"_s,
                       u"mount --bind -o ro \"$1\" \"$1\" && exec \"$2\" \"$3\""_s,
                       u"sh"_s,
                       root + u"/data/Vostrel"_s,
                       QCoreApplication::applicationFilePath(),
                       u"libraryThatCannotBeSetAside:read-only mount"_s};
        } else {
            // Setting up a data folder that another user cannot change needs root, to set owners
            // and to switch users with setpriv.
            if (::geteuid() != 0)
                QSKIP("only root can run a case as another user");
            if (QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
                QSKIP("setpriv is needed to run a case as another user");
            // The data folder stays root's: the other user may read the
            // library but not move it. The settings are the other user's.
            for (const QString& path :
                 QStringList{root, root + u"/data"_s, root + u"/data/Vostrel"_s})
                QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ReadOther |
                                                        QFile::ExeOther));
            // The library and legacy files stay root's, readable by others, so the copy can read
            // both but overwrite neither.
            for (const QString& name : {u"profiles.json"_s, u"profile.json"_s})
                QVERIFY(
                    QFile::setPermissions(root + u"/data/Vostrel/"_s + name,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
            // home, config and cache are handed to user and group 65534, so the copy can write its
            // settings and cache there.
            for (const QString& sub : {u"home"_s, u"config"_s, u"cache"_s})
                QCOMPARE(::chown(QFile::encodeName(root + u'/' + sub).constData(), 65534, 65534),
                         0);
            // setpriv runs the copy with real and effective user and group set to 65534 and no
            // supplementary groups.
            command = {u"setpriv"_s,
                       u"--reuid=65534"_s,
                       u"--regid=65534"_s,
                       u"--clear-groups"_s,
                       QCoreApplication::applicationFilePath(),
                       u"libraryThatCannotBeSetAside:another user"_s};
        }

        // The copy's environment carries its role, through readOnlyDataVariable, and points HOME
        // and every XDG folder at the shared root. The parent's runtime folder is removed from it.
        QProcess copy;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(readOnlyDataVariable), how);
        env.insert(u"HOME"_s, root + u"/home"_s);
        env.insert(u"XDG_DATA_HOME"_s, root + u"/data"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, root + u"/config"_s);
        env.insert(u"XDG_CACHE_HOME"_s, root + u"/cache"_s);
        env.remove(u"XDG_RUNTIME_DIR"_s);
        copy.setProcessEnvironment(env);
        // Merged channels put the copy's test log and any messages into the single output that the
        // checks and failure messages use.
        copy.setProcessChannelMode(QProcess::MergedChannels);
        copy.start(command.takeFirst(), command);
        QVERIFY(copy.waitForFinished(60000));
        const QByteArray output = copy.readAll();
        // A nonzero exit code or a crash fails here, with the copy's output as the message.
        QVERIFY2(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0,
                 output.constData());
        // A copy that skips still exits with 0, so the log must also show the row passed, with
        // zero failures and no skip at all.
        QVERIFY2(output.contains("Totals: ") && output.contains(" 0 failed") &&
                     output.contains("PASS   : TestProfileStore::libraryThatCannotBeSetAside(") &&
                     !output.contains("SKIP"),
                 output.constData());
        // The library was never written over.
        if (how == u"user")
            QCOMPARE(readAll(root + u"/data/Vostrel/profiles.json"_s),
                     QByteArray("{\"defaultProfile\": [unreadable"));
    }

    // The used picture is named by a key in the Editor profile and the unused one by none. Opening
    // the store is expected to remove the unused picture without writing the library.
    void picturesNoKeyUsesAreRemovedAtLaunch()
    {
        const QByteArray used = png(4, 4, Qt::red);
        const QByteArray unused = png(4, 4, Qt::blue);
        QVERIFY(KeyPictureStore::storeDevicePicture(KeyPictureStore::makeImageID(used), used));
        QVERIFY(KeyPictureStore::storeDevicePicture(KeyPictureStore::makeImageID(unused), unused));
        const KeypadButton b = pictureKey(0, KeyPictureStore::makeImageID(used));
        const ProfileStore::Library library{profile(u"D"_s, std::nullopt),
                                            {profile(u"App"_s, editorID, {b})}};
        writeAll(libraryPath(), encodeDocument(library, JsonFormat::indented));

        Harness h;
        h.open();
        QVERIFY(QFile::exists(*KeyPictureStore::pictureFilePath(b.iconID.value())));
        QVERIFY(!QFile::exists(
            *KeyPictureStore::pictureFilePath(KeyPictureStore::makeImageID(unused))));
        QCOMPARE(h.saves, 0);
    }

    // The setting as the settings file holds it, and what the store makes of it.
    void followsFrontmostAppSetting_data()
    {
        QTest::addColumn<QByteArray>("stored"); // empty: no such setting
        QTest::addColumn<bool>("follows");
        QTest::newRow("absent") << QByteArray() << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("not a Boolean") << QByteArray("no") << true;
        QTest::newRow("number") << QByteArray("0") << true;
    }

    // An empty stored value means no settings file is written at all. The rows show that only a
    // literal false turns following off, while a missing, non-Boolean or numeric value keeps it
    // on.
    void followsFrontmostAppSetting()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, follows);
        if (!stored.isEmpty())
            writeAll(settingsPath(), "[General]\nfollowsFrontmostApp=" + stored + "\n");
        Harness h;
        ProfileStore& store = h.open();
        QCOMPARE(store.followsFrontmostApp(), follows);

        // Setting it always writes the setting and raises the list callback,
        // also when the value stays: the file then holds a Boolean.
        QSignalSpy changed(&store, &ProfileStore::followsFrontmostAppChanged);
        const auto inFile = [] {
            return QSettings(settingsPath(), QSettings::IniFormat)
                .value(u"followsFrontmostApp"_s)
                .toString();
        };
        // Setting the value it already has writes a Boolean and raises the list callback, but not
        // followsFrontmostAppChanged. Only the flip that follows emits the signal, hence one
        // signal and two list events. The setting is not part of the library, so saves stays 0.
        store.setFollowsFrontmostApp(follows);
        QCOMPARE(inFile(), follows ? u"true"_s : u"false"_s);
        store.setFollowsFrontmostApp(!follows);
        QCOMPARE(inFile(), follows ? u"false"_s : u"true"_s);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(h.events, (QStringList{u"list"_s, u"list"_s}));
        QCOMPARE(h.saves, 0);

        // A fresh store reads the flipped value back from the settings file.
        Harness again;
        QCOMPARE(again.open().followsFrontmostApp(), !follows);
    }

    // What each operation saves and raises, starting from a library with two
    // app profiles and, when `startActive` is set, the Editor profile current.
    void operations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("startActive");
        QTest::addColumn<int>("saves");
        QTest::addColumn<QStringList>("events");

        const QStringList none;
        const QStringList change{u"change"_s};
        const QStringList list{u"list"_s};
        const QStringList changeThenList{u"change"_s, u"list"_s};

        QTest::newRow("apply different") << "apply" << false << 1 << change;
        QTest::newRow("apply equal") << "applyEqual" << false << 0 << none;
        QTest::newRow("activate app") << "activateEditor" << false << 1 << change;
        QTest::newRow("activate same app") << "activateEditor" << true << 0 << none;
        QTest::newRow("activate unknown from default") << "activateUnknown" << false << 0 << none;
        QTest::newRow("activate unknown from app") << "activateUnknown" << true << 1 << change;
        QTest::newRow("create new") << "createWriter" << false << 2 << changeThenList;
        QTest::newRow("create existing") << "createEditor" << false << 1 << change;
        QTest::newRow("create existing, current") << "createEditor" << true << 0 << none;
        QTest::newRow("delete other") << "deleteViewer" << true << 1 << list;
        QTest::newRow("delete current") << "deleteEditor" << true << 2 << changeThenList;
        QTest::newRow("delete unknown") << "deleteUnknown" << false << 1 << list;
        QTest::newRow("resize") << "resize" << false << 1 << change;
        QTest::newRow("resize out of limits") << "resizeTooWide" << false << 0 << none;
        QTest::newRow("add page") << "addPage" << false << 1 << change;
        QTest::newRow("add folder page") << "addFolderPage" << false << 1 << change;
        QTest::newRow("delete only regular page") << "deleteOnlyPage" << true << 0 << none;
        QTest::newRow("add recent folders to app") << "addRecent" << true << 1 << change;
        QTest::newRow("add recent folders to default") << "addRecent" << false << 0 << none;
    }

    // The default profile has keys at positions 0 and 11, the first and last slots of its 4 × 3
    // grid (12 keys, numbered 0 to 11). Both app profiles start from profile(), so each has a
    // single regular page.
    void operations()
    {
        QFETCH(QString, operation);
        QFETCH(bool, startActive);
        QFETCH(int, saves);
        QFETCH(QStringList, events);
        QVERIFY(operationsByName().contains(operation));

        const ProfileStore::Library library{
            profile(u"Default"_s, std::nullopt, {textKey(0, u"A"_s), textKey(11, u"L"_s)}),
            {profile(u"Editor"_s, editorID), profile(u"Viewer"_s, viewerID)}};
        writeAll(libraryPath(), encodeDocument(library, JsonFormat::indented));
        Harness h;
        ProfileStore& store = h.open();
        // Activating happens before reset, so its own save and event are not counted against the
        // operation.
        if (startActive)
            store.activateProfile(editorID);
        h.reset();

        // Runs the operation on the store built from the library written above.
        operationsByName().value(operation)(store);
        QCOMPARE(h.saves, saves);
        QCOMPARE(h.events, events);

        // Whatever was saved is what a fresh store loads.
        Harness again;
        ProfileStore& reloaded = again.open();
        // The copy of the current profile held in the store's own lists, found by bundle
        // identifier. The dereference assumes the active bundle's profile is in appProfiles.
        const KeypadProfile& slot =
            store.activeBundleID()
                ? *std::find_if(store.appProfiles().begin(), store.appProfiles().end(),
                                [&](const KeypadProfile& p) {
                                    return p.appBundleID == store.activeBundleID();
                                })
                : store.defaultProfile();
        QCOMPARE(slot, store.profile());
        // When nothing was saved, the files still hold the library written above, so there is
        // nothing new to compare.
        if (saves > 0) {
            QCOMPARE(reloaded.defaultProfile(), store.defaultProfile());
            QCOMPARE(reloaded.appProfiles(), store.appProfiles());
        }
    }

    // A save that cannot encode the library leaves the file as it was; the
    // next save writes everything.
    void saveThatCannotEncodeKeepsTheFile()
    {
        // addPage makes the library exist, so there is a file whose bytes must survive the failed
        // save.
        Harness h;
        ProfileStore& store = h.open();
        store.addPage();
        const QByteArray before = readAll(libraryPath());
        QCOMPARE(h.saves, 1);

        KeypadProfile broken = store.profile();
        // A NaN tint has no JSON number form. The tests expect the save to fail without touching
        // the file or counting a save.
        broken.pages.first().buttons.first().tint = KeypadColor{std::nan(""), 0, 0};
        store.applyProfile(broken);
        QCOMPARE(h.saves, 1);
        QCOMPARE(readAll(libraryPath()), before);

        // Replacing the NaN and renaming gives a profile that can be encoded. Its save writes the
        // whole library, so a fresh store loads exactly this profile.
        KeypadProfile mended = store.profile();
        mended.pages.first().buttons.first().tint = KeypadColor{0.5, 0, 0};
        mended.name = u"Mended"_s;
        store.applyProfile(mended);
        QCOMPARE(h.saves, 2);
        Harness again;
        QCOMPARE(again.open().defaultProfile(), mended);
    }

    // Each createProfile call makes the new app profile current, which is why store.profile() is
    // read after each one.
    void createProfileContents()
    {
        Harness h;
        ProfileStore& store = h.open();
        const KeypadProfile defaults = store.defaultProfile();

        // No preset, edits documents: a copy of the default profile plus Recent Folders.
        store.createProfile(writerID, u"Writer"_s);
        // Writer has no preset, so it is a copy of the default: a new profile id, the same page
        // ids, and Recent Folders added.
        const KeypadProfile writer = store.profile();
        QCOMPARE(store.activeBundleID(), writerID);
        QCOMPARE(writer.appBundleID, writerID);
        QCOMPARE(writer.name, u"Writer"_s);
        QVERIFY(writer.id != defaults.id);
        QCOMPARE(writer.pages.first().id, defaults.pages.first().id);
        QVERIFY(writer.usesRecentFolders());

        // A preset with Recent Folders for an app that edits documents.
        store.createProfile(editorID, u"Editor"_s);
        QVERIFY(store.profile().usesRecentFolders());
        QCOMPARE(store.profile().pages.first().buttons.first().title, u"Preset key"_s);

        // A preset without Recent Folders gets none even though the app edits documents.
        store.createProfile(viewerID, u"Viewer"_s);
        QVERIFY(!store.profile().usesRecentFolders());
        QCOMPARE(store.profile().pages.first().buttons.first().title, u"Preset key"_s);

        // An app that edits nothing gets the plain copy.
        store.createProfile(browserID, u"Browser"_s);
        QVERIFY(!store.profile().usesRecentFolders());
        QCOMPARE(store.profile().pages, defaults.pages);

        // Four app profiles exist after the four calls, and the last one created is the active
        // one.
        QCOMPARE(store.profileList().apps.size(), 4);
        QCOMPARE(store.profileList().activeBundleID, browserID);
    }

    // The expected order puts Alpha first, then "item 2" before "Item 10". Numbers compare by
    // value (2 before 10) and letter case is ignored, as in file-name sorting.
    void appProfilesSortLikeFileNames()
    {
        Harness h;
        ProfileStore& store = h.open();
        store.createProfile(u"a.ten"_s, u"Item 10"_s);
        store.createProfile(u"a.two"_s, u"item 2"_s);
        store.createProfile(u"a.alpha"_s, u"Alpha"_s);
        QStringList names;
        for (const ProfileList::Entry& e : store.profileList().apps)
            names << e.name;
        QCOMPARE(names, (QStringList{u"Alpha"_s, u"item 2"_s, u"Item 10"_s}));
    }

    // Inserting Second at index 1 leaves the default profile with two regular pages followed by
    // its Media folder page. addPage is expected to append the third regular page, named from the
    // count of regular pages, at the very end.
    void pages()
    {
        Harness h;
        ProfileStore& store = h.open();
        KeypadProfile p = store.profile();
        p.pages.insert(1, KeypadPage{QUuid::createUuid(), u"Second"_s, {}, false});
        store.applyProfile(p);
        // Two regular pages and the folder page Media: the new page is number 3, last.
        const QUuid added = store.addPage();
        QCOMPARE(store.profile().pages.last().id, added);
        QCOMPARE(store.profile().pages.last().name, u"Page 3"_s);
        QCOMPARE(store.pageIndex(added), store.profile().pages.size() - 1);

        // Folder pages can be deleted; a page id the profile does not contain can neither be
        // deleted nor found.
        const QUuid folder = store.addFolderPage();
        QVERIFY(store.profile().pages.last().isFolder);
        QVERIFY(store.canDeletePage(folder));
        QVERIFY(!store.canDeletePage(QUuid::createUuid()));
        QCOMPARE(store.pageIndex(QUuid::createUuid()), std::nullopt);

        // Removing the Media folder leaves the key that opens it as it was.
        const KeypadPage media = store.profile().folderPages().first();
        // The first page holds the key that opens Media, so comparing it after the delete shows
        // the key was left as it was.
        const KeypadProfile before = store.profile();
        store.deletePage(media.id);
        QCOMPARE(store.pageIndex(media.id), std::nullopt);
        QCOMPARE(store.profile().pages.first(), before.pages.first());

        // The last regular page stays.
        for (const KeypadPage& page : store.profile().regularPages())
            store.deletePage(page.id);
        QCOMPARE(store.profile().regularPages().size(), 1);
    }

    // Pictures travel with the profiles; an identifier written with upper-case
    // digits names the same picture and travels as well.
    void exportAndImportRoundTrip_data()
    {
        QTest::addColumn<bool>("upperCase");
        QTest::newRow("as made") << false;
        QTest::newRow("upper-case digits") << true;
    }

    // In the upper-case row, the six characters of the "image:" prefix stay and the digits after
    // them are upper-cased. The picture itself is always stored under the identifier makeImageID
    // returns.
    void exportAndImportRoundTrip()
    {
        QFETCH(bool, upperCase);
        const QByteArray picture = png(32, 32, Qt::darkCyan);
        QString pictureID = KeyPictureStore::makeImageID(picture);
        if (upperCase)
            pictureID = u"image:"_s + pictureID.mid(6).toUpper();
        // Declared outside the block so the export outlives the first home's store.
        QByteArray exported;
        {
            Harness h;
            ProfileStore& store = h.open();
            QVERIFY(KeyPictureStore::storeDevicePicture(KeyPictureStore::makeImageID(picture),
                                                        picture));
            store.createProfile(editorID, u"Editor"_s);
            KeypadProfile p = store.profile();
            // The same picture is named twice, under two spellings: the first key uses this row's
            // spelling and a second key at position 1 uses lower case. The export must still carry
            // one picture, keyed by the spelling the first key used.
            p.pages.first().buttons.first().iconID = pictureID;
            p.pages.first().buttons.append(pictureKey(1, pictureID.toLower()));
            store.applyProfile(p);
            // true exports every profile, here the default plus Editor; false exports only the
            // current one, as the size 1 check shows.
            exported = store.exportData(true);
            const QByteArray current = store.exportData(false);
            QCOMPARE(ProfileStore::decodeExportProfiles(current).size(), 1);
            // One picture, however many keys and spellings name it.
            QCOMPARE(ProfileStore::decodeExportImages(current).keys(), QList<QString>{pictureID});
        }

        // The first home is dropped and an empty one made, standing in for another machine with no
        // pictures and no library.
        home = std::make_unique<TemporaryHome>();
        Harness h;
        ProfileStore& store = h.open();
        const QList<KeypadProfile> profiles = ProfileStore::decodeExportProfiles(exported);
        const QHash<QString, QByteArray> images = ProfileStore::decodeExportImages(exported);
        QCOMPARE(profiles.size(), 2);
        const ProfileStore::ImportResult result = store.importProfiles(profiles, images);
        QCOMPARE(result.importedProfiles, 2);
        QCOMPARE(result.storedPictures, 1);
        QVERIFY(result.leftOutPictures.isEmpty());
        QVERIFY(result.leftOutProfiles.isEmpty());
        // The picture file found under the imported identifier holds the original bytes.
        QCOMPARE(readAll(*KeyPictureStore::pictureFilePath(pictureID)), picture);
        // Exporting again gives the same bytes, showing the import restored profiles and picture
        // unchanged.
        QCOMPARE(store.exportData(true), exported);
        // The default profile was current and was replaced: shown at once.
        QCOMPARE(h.events, (QStringList{u"change"_s, u"list"_s}));
        QCOMPARE(h.saves, 1);
    }

    // A key whose picture file is missing is exported without it; on import
    // the key keeps its identifier.
    void exportLeavesOutMissingPictures()
    {
        // An identifier made from bytes that were never stored, so no picture file exists for it.
        // The second key's identifier is given by hand.
        const QString missing = KeyPictureStore::makeImageID("no such picture");
        const KeypadProfile withMissing =
            profile(u"App"_s, editorID, {pictureKey(0, missing), pictureKey(1, u"image:zz"_s)});
        const ProfileStore::Library library{profile(u"D"_s, std::nullopt), {withMissing}};
        writeAll(libraryPath(), encodeDocument(library, JsonFormat::indented));
        QByteArray exported;
        {
            Harness h;
            exported = h.open().exportData(true);
        }
        // With no picture found for either key, the export has no images member at all.
        QVERIFY(!QJsonDocument::fromJson(exported).object().contains(u"images"_s));

        home = std::make_unique<TemporaryHome>();
        Harness h;
        ProfileStore& store = h.open();
        store.importProfiles(ProfileStore::decodeExportProfiles(exported),
                             ProfileStore::decodeExportImages(exported));
        // After import into a fresh home, the profile comes back identical: both keys keep their
        // identifiers, and still no picture file exists.
        QCOMPARE(store.appProfiles(), QList<KeypadProfile>{withMissing});
        QVERIFY(!QFile::exists(*KeyPictureStore::pictureFilePath(missing)));
    }

    // Editor is made current first, and reset clears that activation from the counts.
    void importMerges()
    {
        const ProfileStore::Library library{
            profile(u"Default"_s, std::nullopt),
            {profile(u"Editor"_s, editorID), profile(u"Viewer"_s, viewerID)}};
        writeAll(libraryPath(), encodeDocument(library, JsonFormat::indented));
        Harness h;
        ProfileStore& store = h.open();
        store.activateProfile(editorID);
        h.reset();

        // Other apps only: saved, list raised, current profile untouched.
        const KeypadProfile first = profile(u"Zed first"_s, writerID);
        const KeypadProfile second = profile(u"Zed second"_s, writerID);
        // Both imported profiles are for Writer. The list then holds three apps, with the second
        // import last by name, so the second replaced the first for the same app.
        store.importProfiles({first, second}, {});
        QCOMPARE(h.events, QStringList{u"list"_s});
        QCOMPARE(h.saves, 1);
        QCOMPARE(store.profileList().apps.last().name, u"Zed second"_s);
        QCOMPARE(store.appProfiles().size(), 3);

        // A replacement for the current app profile is shown at once, even under another name.
        h.reset();
        // Aardvark sorts first, so the replaced Editor profile moves to the front of the list and
        // is shown at once.
        const KeypadProfile replacement = profile(u"Aardvark"_s, editorID, {textKey(0, u"new"_s)});
        store.importProfiles({replacement}, {});
        QCOMPARE(store.profile(), replacement);
        QCOMPARE(store.appProfiles().first(), replacement);
        QCOMPARE(h.events, (QStringList{u"change"_s, u"list"_s}));
        QCOMPARE(h.saves, 1);
    }

    // Pictures and profiles that may not enter are left out, each with the
    // reason; the rest is imported.
    void importReportsWhatItLeftOut()
    {
        // Each picture breaks one limit. wide is one pixel past 384, heavy is a valid PNG followed
        // by maxUploadBytes zero bytes, text is no PNG at all, and wrongID's 32 f digits don't
        // belong to the yellow picture stored under them.
        Harness h;
        ProfileStore& store = h.open();
        const QByteArray good = png(8, 8);
        const QByteArray wide = png(385, 8);
        QByteArray heavy = png(4, 4);
        heavy.append(QByteArray(KeyPictureStore::maxUploadBytes, '\0'));
        const QByteArray text = "not a picture";
        const QString goodID = KeyPictureStore::makeImageID(good);
        const QString wrongID = u"image:"_s + QString(32, u'f');
        const QHash<QString, QByteArray> pictures{
            {goodID, good},
            {KeyPictureStore::makeImageID(wide), wide},
            {KeyPictureStore::makeImageID(heavy), heavy},
            {KeyPictureStore::makeImageID(text), text},
            {wrongID, png(8, 8, Qt::yellow)},
        };
        // Likewise for profiles: 9 columns against a limit of 8, a profile whose only page is a
        // folder, and a title of maxEncodedSize characters that makes the profile too large to
        // send.
        KeypadProfile tooWide = profile(u"Too wide"_s, writerID);
        tooWide.columns = 9;
        KeypadProfile foldersOnly = profile(u"Folders only"_s, viewerID);
        foldersOnly.pages.first().isFolder = true;
        KeypadProfile huge = profile(u"Huge"_s, browserID, {textKey(0, u"x"_s)});
        huge.pages.first().buttons.first().title = QString(KeypadProfile::maxEncodedSize, u'x');
        const KeypadProfile fine = profile(u"Fine"_s, editorID);

        const ProfileStore::ImportResult result =
            store.importProfiles({tooWide, fine, foldersOnly, huge}, pictures);
        // Left-out profiles are reported in input order, with the imported Fine skipped between
        // them.
        QCOMPARE(result.importedProfiles, 1);
        QCOMPARE(store.appProfiles(), QList<KeypadProfile>{fine});
        QCOMPARE(result.leftOutProfiles,
                 (QList<ProfileStore::LeftOut>{
                     {u"Too wide"_s, u"Its grid of 9 × 3 keys is outside the limits of 2 to 8 "
                                     u"columns and 1 to 6 rows."_s},
                     {u"Folders only"_s, u"It has no page besides folders."_s},
                     {u"Huge"_s, u"It is too large to be sent to a device."_s}}));

        QCOMPARE(result.storedPictures, 1);
        // The reasons are compared as a map, so the order of leftOutPictures does not matter.
        QMap<QString, QString> reasons;
        for (const ProfileStore::LeftOut& item : result.leftOutPictures)
            reasons.insert(item.name, item.reason);
        QCOMPARE(reasons, (QMap<QString, QString>{
                              {KeyPictureStore::makeImageID(wide),
                               u"The picture is larger than 384 × 384 pixels."_s},
                              {KeyPictureStore::makeImageID(heavy),
                               u"The picture is larger than 1500000 bytes."_s},
                              {KeyPictureStore::makeImageID(text),
                               u"The picture is not a readable PNG image."_s},
                              {wrongID, u"The picture does not match its identifier."_s}}));
        // Only the good picture reaches the pictures folder, stored under its digits with a .png
        // suffix.
        QCOMPARE(QDir(KeyPictureStore::picturesDirectory()).entryList(QDir::Files),
                 QStringList{*KeyPictureStore::pictureDigits(goodID) + u".png"_s});
    }

    // An import whose library cannot be written fails with a text the user
    // can read, and changes nothing in memory.
    void importThatCannotBeSavedChangesNothing()
    {
        // The library starts with one app profile, so the later successful import brings the count
        // to 2.
        const ProfileStore::Library library{profile(u"Default"_s, std::nullopt),
                                            {profile(u"Editor"_s, editorID)}};
        writeAll(libraryPath(), encodeDocument(library, JsonFormat::indented));
        Harness h;
        ProfileStore& store = h.open();
        const KeypadProfile shown = store.profile();
        // Something no write can replace now stands where the library goes.
        QVERIFY(QFile::remove(libraryPath()));
        QVERIFY(QDir().mkpath(libraryPath() + u"/blocking"_s));
        QSignalSpy listChanged(&store, &ProfileStore::appProfilesChanged);
        QSignalSpy profileChanged(&store, &ProfileStore::profileChanged);

        // The import must throw ImportError, and reaching QFAIL means it returned normally.
        try {
            store.importProfiles(
                {profile(u"New default"_s, std::nullopt), profile(u"Writer"_s, writerID)}, {});
            QFAIL("the import should have failed");
        } catch (const ProfileStore::ImportError& e) {
            QCOMPARE(e.kind(), ProfileStore::ImportError::Kind::notSaved);
            QVERIFY2(e.text().startsWith(u"The profiles could not be saved: "_s) &&
                         e.text().contains(libraryPath()),
                     qPrintable(e.text()));
        }
        // Memory, callbacks, signals and save count must all show the import never happened.
        QCOMPARE(store.defaultProfile(), library.defaultProfile);
        QCOMPARE(store.appProfiles(), library.appProfiles);
        QCOMPARE(store.profile(), shown);
        QVERIFY(h.events.isEmpty());
        QCOMPARE(h.saves, 0);
        QCOMPARE(listChanged.size(), 0);
        QCOMPARE(profileChanged.size(), 0);

        // Once the way is clear, the same import goes through.
        QVERIFY(QDir(libraryPath()).removeRecursively());
        // Only Writer is imported this time, so the count is Editor plus Writer, and the default
        // from the failed import is not brought back.
        const ProfileStore::ImportResult result =
            store.importProfiles({profile(u"Writer"_s, writerID)}, {});
        QCOMPARE(result.importedProfiles, 1);
        QCOMPARE(store.appProfiles().size(), 2);
        QCOMPARE(h.saves, 1);
    }

    void importFilter_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("error"); // -1: none, else ImportError::Kind
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("leftOut");

        // Builds an export by hand from a chosen head and the profiles' JSON. This lets the rows
        // vary the format and version fields that exportData would always write correctly.
        const auto exportFile = [](const QByteArray& head,
                                   QList<KeypadProfile> profiles) -> QByteArray {
            QJsonArray array;
            for (const KeypadProfile& p : profiles)
                array.append(p.toJson());
            return "{" + head +
                   "\"profiles\":" + QJsonDocument(array).toJson(QJsonDocument::Compact) + "}";
        };
        const KeypadProfile valid = profile(u"Ok"_s, editorID);
        KeypadProfile wide = profile(u"Wide"_s, writerID);
        wide.columns = 9;
        KeypadProfile flat = profile(u"Flat"_s, writerID);
        flat.rows = 0;
        KeypadProfile foldersOnly = profile(u"Folders"_s, writerID);
        foldersOnly.pages.first().isFolder = true;
        KeypadProfile huge = profile(u"Huge"_s, writerID, {textKey(0, u"x"_s)});
        huge.pages.first().buttons.first().title = QString(KeypadProfile::maxEncodedSize, u'x');
        // The head of a well-formed export. The rows show that a higher version is still read,
        // while a missing or string version, or a format name differing only in case, is
        // unreadable.
        const QByteArray head = "\"format\":\"Vostrel Profiles\",\"version\":1,";
        const int unreadable = int(ProfileStore::ImportError::Kind::unreadable);
        const int empty = int(ProfileStore::ImportError::Kind::empty);
        const QStringList none;

        QTest::newRow("valid") << exportFile(head, {valid}) << -1 << QStringList{u"Ok"_s} << none;
        QTest::newRow("version 7")
            << exportFile("\"format\":\"Vostrel Profiles\",\"version\":7,", {valid}) << -1
            << QStringList{u"Ok"_s} << none;
        QTest::newRow("version missing") << exportFile("\"format\":\"Vostrel Profiles\",", {valid})
                                         << unreadable << none << none;
        QTest::newRow("version not integer")
            << exportFile("\"format\":\"Vostrel Profiles\",\"version\":\"1\",", {valid})
            << unreadable << none << none;
        QTest::newRow("format differs")
            << exportFile("\"format\":\"Vostrel profiles\",\"version\":1,", {valid}) << unreadable
            << none << none;
        QTest::newRow("not JSON") << QByteArray("PK\x03\x04") << unreadable << none << none;
        // The picture data "***" cannot be decoded, and the row expects that to make the whole
        // file unreadable.
        QTest::newRow("bad picture data")
            << exportFile(head + "\"images\":{\"image:00\":\"***\"},", {valid}) << unreadable
            << none << none;
        // When every profile is outside the limits, the error is empty rather than unreadable, and
        // each one still appears in the left-out list.
        QTest::newRow("all outside the limits")
            << exportFile(head, {wide, flat, foldersOnly}) << empty << none
            << QStringList{u"Wide"_s, u"Flat"_s, u"Folders"_s};
        QTest::newRow("no profiles") << exportFile(head, {}) << empty << none << none;
        QTest::newRow("one valid of two") << exportFile(head, {wide, valid}) << -1
                                          << QStringList{u"Ok"_s} << QStringList{u"Wide"_s};
        QTest::newRow("too large to send") << exportFile(head, {huge, valid}) << -1
                                           << QStringList{u"Ok"_s} << QStringList{u"Huge"_s};
    }

    // decodeExportProfiles may throw after filling leftOutItems, so the left-out list is checked
    // in both outcomes. names stays empty when it throws.
    void importFilter()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, error);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, leftOut);
        QList<ProfileStore::LeftOut> leftOutItems;
        QStringList names;
        try {
            for (const KeypadProfile& p : ProfileStore::decodeExportProfiles(file, &leftOutItems))
                names << p.name;
            // Reached only when decoding succeeded, so the row must not have expected an error.
            QCOMPARE(error, -1);
        } catch (const ProfileStore::ImportError& e) {
            QCOMPARE(int(e.kind()), error);
            // Each kind of error has one fixed text; empty rows expect the no-profiles message.
            QCOMPARE(e.text(), error == int(ProfileStore::ImportError::Kind::unreadable)
                                   ? u"The file is not a Vostrel profile export."_s
                                   : u"The file contains no profiles."_s);
        }
        QCOMPARE(names, kept);
        QStringList leftOutNames;
        for (const ProfileStore::LeftOut& item : std::as_const(leftOutItems)) {
            leftOutNames << item.name;
            QVERIFY(!item.reason.isEmpty());
        }
        QCOMPARE(leftOutNames, leftOut);
    }
};

// Runs in the copy, where the data folder cannot be changed. The store is expected to hold saves
// back from the start, load the Fallback legacy profile, and set nothing aside.
void TestProfileStore::checkHeldBackSaves(const QString& how)
{
    const QByteArray unreadable = readAll(libraryPath());
    Harness h;
    ProfileStore& store = h.open();
    // The store starts with saves held back, so savesHeldBackChanged should not fire until that
    // changes.
    QVERIFY(store.savesHeldBack());
    QCOMPARE(store.defaultProfile().name, u"Fallback"_s);
    QVERIFY(asideFiles().isEmpty());
    QSignalSpy heldBack(&store, &ProfileStore::savesHeldBackChanged);

    // Edits still reach everyone who listens, but nothing is written.
    store.addPage();
    // The edit raises the change callback, but no save is counted and the unreadable bytes stay.
    QCOMPARE(h.events, QStringList{u"change"_s});
    QCOMPARE(h.saves, 0);
    QCOMPARE(readAll(libraryPath()), unreadable);

    // An import would be lost the same way: it fails and changes nothing.
    const QList<KeypadProfile> before = store.appProfiles();
    // The import must throw, and its text must say the library could not be read. Reaching QFAIL
    // means it returned normally.
    try {
        store.importProfiles({profile(u"Writer"_s, writerID)}, {});
        QFAIL("the import should have failed");
    } catch (const ProfileStore::ImportError& e) {
        QCOMPARE(e.kind(), ProfileStore::ImportError::Kind::notSaved);
        QVERIFY2(e.text().contains(u"could not be read"_s), qPrintable(e.text()));
    }
    // The failed import left the app profiles as they were and saves still held back, with no
    // signal.
    QCOMPARE(store.appProfiles(), before);
    QVERIFY(store.savesHeldBack());
    QCOMPARE(heldBack.size(), 0);
    if (how != u"mount")
        return;

    // The folder can be changed again: the next save sets the library aside
    // and writes everything.
    QCOMPARE(QProcess::execute(u"umount"_s, {vostrelData()}), 0);
    // After umount, run in the copy's own mount namespace where it has root's rights, the folder
    // can be changed. The next save sets the unreadable library aside, writes the library, emits
    // the signal once and counts one save.
    store.addPage();
    QVERIFY(!store.savesHeldBack());
    QCOMPARE(heldBack.size(), 1);
    QCOMPARE(h.saves, 1);
    QCOMPARE(asideFiles().size(), 1);
    QCOMPARE(readAll(vostrelData() + u'/' + asideFiles().first()), unreadable);
    Harness again;
    QCOMPARE(again.open().defaultProfile(), store.defaultProfile());
}

// The generated main accepts function:tag arguments, which the parent uses to run one row in its
// copy.
QTEST_MAIN(TestProfileStore)
#include "TestProfileStore.moc"
