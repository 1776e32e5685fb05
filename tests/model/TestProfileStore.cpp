#include "model/KeyPictureStore.h"
#include "model/ProfileStore.h"

#include "support/FakePreferences.h"
#include "support/FakeWorkspace.h"
#include "support/ProfileLayout.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

namespace {

const QString editorID = u"org.example.Editor"_s;   // has a preset
const QString writerID = u"org.example.Writer"_s;   // no preset, edits documents
const QString viewerID = u"org.example.Viewer"_s;   // preset without recent folders
const QString browserID = u"org.example.Browser"_s; // no preset, no documents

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

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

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

// A store wired to fakes, counting what it writes and raises.
struct Harness
{
    FakePreferences preferences;
    FakeWorkspace workspace;
    std::unique_ptr<ProfileStore> store;
    int saves = 0;
    QStringList events; // "change" / "list", in order

    Harness()
    {
        workspace.installed.insert(writerID, u"/apps/writer.desktop"_s);
        workspace.editedTypes.insert(writerID, {u"text/x-doc"_s});
        workspace.installed.insert(editorID, u"/apps/editor.desktop"_s);
        workspace.editedTypes.insert(editorID, {u"text/plain"_s});
        workspace.installed.insert(viewerID, u"/apps/viewer.desktop"_s);
        workspace.editedTypes.insert(viewerID, {u"image/png"_s});
    }

    ProfileStore& open()
    {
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
        presets.offersRecentFolders = [](const QString& id) -> std::optional<bool> {
            if (id == editorID)
                return true;
            if (id == viewerID)
                return false;
            return std::nullopt;
        };
        store = std::make_unique<ProfileStore>(preferences, workspace, presets);
        QObject::connect(store.get(), &ProfileStore::saved, [this] { ++saves; });
        store->onChange = [this] { events << u"change"_s; };
        store->onListChange = [this] { events << u"list"_s; };
        return *store;
    }

    void reset()
    {
        saves = 0;
        events.clear();
    }
};

} // namespace

class TestProfileStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> home;

    QString libraryPath() const { return home->vostrelData() + u"/profiles.json"_s; }
    QString legacyPath() const { return home->vostrelData() + u"/profile.json"_s; }

private Q_SLOTS:
    void init() { home = std::make_unique<TemporaryHome>(); }
    void cleanup() { home.reset(); }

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
        QVERIFY(!QFile::exists(libraryPath()));
        QCOMPARE(h.saves, 0);

        // The folder and the library are private to the user.
        store.addPage();
        QCOMPARE(QFileInfo(home->vostrelData()).permissions() & 0x0077, 0);
        QCOMPARE(QFile::permissions(libraryPath()),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser);
    }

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
        QCOMPARE(readAll(legacyPath()), legacy);
        // From now on the library is what counts; the old file is ignored.
        writeAll(legacyPath(), "not json");
        Harness h;
        QCOMPARE(h.open().defaultProfile().pages.size(), 2);
    }

    void unreadableLibraryIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not JSON") << QByteArray("{\"defaultProfile\":");
        QTest::newRow("missing appProfiles") << QByteArray("{\"defaultProfile\":{}}");
        QTest::newRow("unknown action") << QByteArray(
            "{\"appProfiles\":[],\"defaultProfile\":{\"id\":\"00000000-0000-0000-0000-000000000001\",\"name\":\"D\",\"columns\":4,\"rows\":3,\"pages\":[{\"id\":\"00000000-0000-0000-0000-000000000002\",\"name\":\"M\",\"buttons\":[{\"id\":\"00000000-0000-0000-0000-000000000003\",\"position\":0,\"title\":\"x\",\"action\":{\"teleport\":{}}}]}]}}");
    }

    void unreadableLibraryIsSetAside()
    {
        QFETCH(QByteArray, contents);
        writeAll(libraryPath(), contents);
        const QByteArray picture = png(4, 4);
        const QString pictureID = KeyPictureStore::makeImageID(picture);
        QVERIFY(KeyPictureStore::storeDevicePicture(pictureID, picture));
        const KeypadProfile old = profile(u"Old"_s, std::nullopt);
        writeAll(legacyPath(), encodeDocument(old, JsonFormat::compact));

        Harness h;
        ProfileStore& store = h.open();
        // Falls back to the older file, as a missing library would.
        QCOMPARE(store.defaultProfile(), old);
        // The unreadable file is kept under a new name, byte for byte.
        const QStringList aside =
            QDir(home->vostrelData()).entryList({u"profiles.unreadable-*.json"_s}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(home->vostrelData() + u'/' + aside.first()), contents);
        QVERIFY(!QFile::exists(libraryPath()));
        // Its keys are unknown, so no picture was removed.
        QVERIFY(QFile::exists(*KeyPictureStore::pictureFilePath(pictureID)));

        store.addPage();
        QVERIFY(QFile::exists(libraryPath()));
        QCOMPARE(readAll(home->vostrelData() + u'/' + aside.first()), contents);
    }

    void picturesNoKeyUsesAreRemovedAtLaunch()
    {
        const QByteArray used = png(4, 4, Qt::red);
        const QByteArray unused = png(4, 4, Qt::blue);
        QVERIFY(KeyPictureStore::storeDevicePicture(KeyPictureStore::makeImageID(used), used));
        QVERIFY(KeyPictureStore::storeDevicePicture(KeyPictureStore::makeImageID(unused), unused));
        KeypadButton b = textKey(0, u"pic"_s);
        b.iconID = KeyPictureStore::makeImageID(used);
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

    void followsFrontmostAppSetting_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("follows");
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("false as text") << QVariant(u"false"_s) << false;
        QTest::newRow("true as text") << QVariant(u"true"_s) << true;
        QTest::newRow("not a Boolean") << QVariant(u"no"_s) << true;
        QTest::newRow("number") << QVariant(0) << true;
    }

    void followsFrontmostAppSetting()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, follows);
        Harness h;
        if (stored.isValid())
            h.preferences.values.insert(u"followsFrontmostApp"_s, stored);
        ProfileStore& store = h.open();
        QCOMPARE(store.followsFrontmostApp(), follows);

        // Setting it always writes the setting and raises the list callback.
        QSignalSpy changed(&store, &ProfileStore::followsFrontmostAppChanged);
        store.setFollowsFrontmostApp(follows);
        store.setFollowsFrontmostApp(!follows);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(h.preferences.writes.size(), 2);
        QCOMPARE(h.preferences.boolValue(u"followsFrontmostApp"_s), !follows);
        QCOMPARE(h.events, (QStringList{u"list"_s, u"list"_s}));
        QCOMPARE(h.saves, 0);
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

    void operations()
    {
        QFETCH(QString, operation);
        QFETCH(bool, startActive);
        QFETCH(int, saves);
        QFETCH(QStringList, events);

        const ProfileStore::Library library{
            profile(u"Default"_s, std::nullopt, {textKey(0, u"A"_s), textKey(11, u"L"_s)}),
            {profile(u"Editor"_s, editorID), profile(u"Viewer"_s, viewerID)}};
        writeAll(libraryPath(), encodeDocument(library, JsonFormat::indented));
        Harness h;
        ProfileStore& store = h.open();
        if (startActive)
            store.activateProfile(editorID);
        h.reset();

        if (operation == u"apply") {
            KeypadProfile p = store.profile();
            p.name = u"Renamed"_s;
            store.applyProfile(p);
        } else if (operation == u"applyEqual") {
            store.applyProfile(KeypadProfile(store.profile()));
        } else if (operation == u"activateEditor") {
            store.activateProfile(editorID);
        } else if (operation == u"activateUnknown") {
            store.activateProfile(u"org.example.Nothing"_s);
        } else if (operation == u"createWriter") {
            store.createProfile(writerID, u"Writer"_s);
        } else if (operation == u"createEditor") {
            store.createProfile(editorID, u"Ignored"_s);
        } else if (operation == u"deleteViewer") {
            store.deleteProfile(viewerID);
        } else if (operation == u"deleteEditor") {
            store.deleteProfile(editorID);
        } else if (operation == u"deleteUnknown") {
            store.deleteProfile(u"org.example.Nothing"_s);
        } else if (operation == u"resize") {
            store.resizeGrid(3, 2);
        } else if (operation == u"resizeTooWide") {
            store.resizeGrid(9, 2);
        } else if (operation == u"addPage") {
            store.addPage();
        } else if (operation == u"addFolderPage") {
            store.addFolderPage();
        } else if (operation == u"deleteOnlyPage") {
            store.deletePage(store.profile().pages.first().id);
        } else if (operation == u"addRecent") {
            store.addRecentFoldersToProfile();
        } else {
            QFAIL("unknown operation");
        }
        QCOMPARE(h.saves, saves);
        QCOMPARE(h.events, events);

        // Whatever was saved is what a fresh store loads.
        Harness again;
        ProfileStore& reloaded = again.open();
        const KeypadProfile& slot =
            store.activeBundleID()
                ? *std::find_if(store.appProfiles().begin(), store.appProfiles().end(),
                                [&](const KeypadProfile& p) {
                                    return p.appBundleID == store.activeBundleID();
                                })
                : store.defaultProfile();
        QCOMPARE(slot, store.profile());
        if (saves > 0) {
            QCOMPARE(reloaded.defaultProfile(), store.defaultProfile());
            QCOMPARE(reloaded.appProfiles(), store.appProfiles());
        }
    }

    void createProfileContents()
    {
        Harness h;
        ProfileStore& store = h.open();
        const KeypadProfile defaults = store.defaultProfile();

        // No preset, edits documents: a copy of the default profile plus Recent Folders.
        store.createProfile(writerID, u"Writer"_s);
        const KeypadProfile writer = store.profile();
        QCOMPARE(store.activeBundleID(), writerID);
        QCOMPARE(writer.appBundleID, writerID);
        QCOMPARE(writer.name, u"Writer"_s);
        QVERIFY(writer.id != defaults.id);
        QCOMPARE(writer.pages.first().id, defaults.pages.first().id);
        QVERIFY(writer.usesRecentFolders());

        // A preset without Recent Folders gets none even though the app edits documents.
        store.createProfile(viewerID, u"Viewer"_s);
        QVERIFY(!store.profile().usesRecentFolders());
        QCOMPARE(store.profile().pages.first().buttons.first().title, u"Preset key"_s);

        // An app that edits nothing gets the plain copy.
        store.createProfile(browserID, u"Browser"_s);
        QVERIFY(!store.profile().usesRecentFolders());
        QCOMPARE(store.profile().pages, defaults.pages);

        QCOMPARE(store.profileList().apps.size(), 3);
        QCOMPARE(store.profileList().activeBundleID, browserID);
    }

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

        const QUuid folder = store.addFolderPage();
        QVERIFY(store.profile().pages.last().isFolder);
        QVERIFY(store.canDeletePage(folder));
        QVERIFY(!store.canDeletePage(QUuid::createUuid()));
        QCOMPARE(store.pageIndex(QUuid::createUuid()), std::nullopt);

        // Removing the Media folder leaves the key that opens it as it was.
        const KeypadPage media = store.profile().folderPages().first();
        const KeypadProfile before = store.profile();
        store.deletePage(media.id);
        QCOMPARE(store.pageIndex(media.id), std::nullopt);
        QCOMPARE(store.profile().pages.first(), before.pages.first());

        // The last regular page stays.
        for (const KeypadPage& page : store.profile().regularPages())
            store.deletePage(page.id);
        QCOMPARE(store.profile().regularPages().size(), 1);
    }

    void exportAndImportRoundTrip()
    {
        const QByteArray picture = png(32, 32, Qt::darkCyan);
        const QString pictureID = KeyPictureStore::makeImageID(picture);
        QByteArray exported;
        {
            Harness h;
            ProfileStore& store = h.open();
            QVERIFY(KeyPictureStore::storeDevicePicture(pictureID, picture));
            store.createProfile(editorID, u"Editor"_s);
            KeypadProfile p = store.profile();
            p.pages.first().buttons.first().iconID = pictureID;
            store.applyProfile(p);
            exported = store.exportData(true);
            const QByteArray current = store.exportData(false);
            QCOMPARE(ProfileStore::decodeExportProfiles(current).size(), 1);
            QCOMPARE(ProfileStore::decodeExportImages(current).keys(), QList<QString>{pictureID});
        }

        home = std::make_unique<TemporaryHome>();
        Harness h;
        ProfileStore& store = h.open();
        const QList<KeypadProfile> profiles = ProfileStore::decodeExportProfiles(exported);
        const QHash<QString, QByteArray> images = ProfileStore::decodeExportImages(exported);
        QCOMPARE(profiles.size(), 2);
        store.importProfiles(profiles, images);
        QCOMPARE(readAll(*KeyPictureStore::pictureFilePath(pictureID)), picture);
        QCOMPARE(store.exportData(true), exported);
        // The default profile was current and was replaced: shown at once.
        QCOMPARE(h.events, (QStringList{u"change"_s, u"list"_s}));
        QCOMPARE(h.saves, 1);
    }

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
        store.importProfiles({first, second}, {});
        QCOMPARE(h.events, QStringList{u"list"_s});
        QCOMPARE(h.saves, 1);
        QCOMPARE(store.profileList().apps.last().name, u"Zed second"_s);
        QCOMPARE(store.appProfiles().size(), 3);

        // A replacement for the current app profile is shown at once, even under another name.
        h.reset();
        const KeypadProfile replacement = profile(u"Aardvark"_s, editorID, {textKey(0, u"new"_s)});
        store.importProfiles({replacement}, {});
        QCOMPARE(store.profile(), replacement);
        QCOMPARE(store.appProfiles().first(), replacement);
        QCOMPARE(h.events, (QStringList{u"change"_s, u"list"_s}));
    }

    void importPicturesAreChecked()
    {
        Harness h;
        ProfileStore& store = h.open();
        const QByteArray good = png(8, 8);
        const QByteArray wide = png(385, 8);
        const QByteArray other = png(8, 8, Qt::yellow);
        store.importProfiles(
            {profile(u"D"_s, std::nullopt)},
            {{KeyPictureStore::makeImageID(good), good},
             {KeyPictureStore::makeImageID(wide), wide},
             {KeyPictureStore::makeImageID(good).replace(0, 7, u"image:f"_s), other}});
        QStringList stored = QDir(KeyPictureStore::picturesDirectory()).entryList(QDir::Files);
        QCOMPARE(stored,
                 QStringList{*KeyPictureStore::pictureDigits(KeyPictureStore::makeImageID(good)) +
                             u".png"_s});
    }

    void importFilter_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("error"); // -1: none, else ImportError::Kind
        QTest::addColumn<int>("kept");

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
        const QByteArray head = "\"format\":\"Vostrel Profiles\",\"version\":1,";
        const int unreadable = int(ProfileStore::ImportError::Kind::unreadable);
        const int empty = int(ProfileStore::ImportError::Kind::empty);

        QTest::newRow("valid") << exportFile(head, {valid}) << -1 << 1;
        QTest::newRow("version 7")
            << exportFile("\"format\":\"Vostrel Profiles\",\"version\":7,", {valid}) << -1 << 1;
        QTest::newRow("version missing")
            << exportFile("\"format\":\"Vostrel Profiles\",", {valid}) << unreadable << 0;
        QTest::newRow("version not integer")
            << exportFile("\"format\":\"Vostrel Profiles\",\"version\":\"1\",", {valid})
            << unreadable << 0;
        QTest::newRow("format differs")
            << exportFile("\"format\":\"Vostrel profiles\",\"version\":1,", {valid}) << unreadable
            << 0;
        QTest::newRow("not JSON") << QByteArray("PK\x03\x04") << unreadable << 0;
        QTest::newRow("bad picture data")
            << exportFile(head + "\"images\":{\"image:00\":\"***\"},", {valid}) << unreadable << 0;
        QTest::newRow("all outside the limits")
            << exportFile(head, {wide, flat, foldersOnly}) << empty << 0;
        QTest::newRow("no profiles") << exportFile(head, {}) << empty << 0;
        QTest::newRow("one valid of two") << exportFile(head, {wide, valid}) << -1 << 1;
    }

    void importFilter()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, error);
        QFETCH(int, kept);
        try {
            const QList<KeypadProfile> profiles = ProfileStore::decodeExportProfiles(file);
            QCOMPARE(error, -1);
            QCOMPARE(profiles.size(), kept);
        } catch (const ProfileStore::ImportError& e) {
            QCOMPARE(int(e.kind()), error);
            QCOMPARE(e.text(), error == int(ProfileStore::ImportError::Kind::unreadable)
                                   ? u"The file is not a Vostrel profile export."_s
                                   : u"The file contains no profiles."_s);
        }
    }
};

QTEST_MAIN(TestProfileStore)
#include "TestProfileStore.moc"
