// The recent-folder form with a real tracker on recorded sources: the folder
// rows, the status it shows, and the access steps.

#include "ui/RecentFolderEditor.h"

#include "InspectorFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

// Registering Status as a metatype lets it be used as a QTest data column and read back with
// QFETCH in status().
Q_DECLARE_METATYPE(RecentFolderEditor::Status)

class TestRecentFolderEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<InspectorFixture> m_env;
    // The editor is built from the fixture's store and services, so cleanup resets it before the
    // fixture.
    std::unique_ptr<RecentFolderEditor> m_editor;

    // Three folders below the home folder, newest first: Work, Photos, Tax.
    QStringList trackFolders()
    {
        m_env->tracker->setBundleID(InspectorFixture::trackedApp);
        // The folders are delivered to the single running source, so any other count returns an
        // empty list; status() then fails on its size check of 3.
        if (m_env->index.running.size() != 1)
            return {};
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<RecentDocument> found;
        QStringList folders;
        // The age is raised before use, so Work is 60 s old, Photos 120 s and Tax 180 s, which
        // gives the newest-first order Work, Photos, Tax.
        int age = 0;
        for (const QString& name : {u"Work"_s, u"Photos"_s, u"Tax"_s}) {
            const QString folder = QDir::homePath() + u"/Documents/"_s + name;
            // Each folder and its a.txt are created on disk, so every recorded path exists.
            QDir().mkpath(folder);
            QFile file(folder + u"/a.txt"_s);
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
            found << RecentDocument{folder + u"/a.txt"_s, now.addSecs(-60 * ++age)};
            folders << folder;
        }
        // All three entries reach the tracker in one delivery.
        m_env->index.running.first()->deliver(found);
        return folders;
    }

    void makeAppProfile()
    {
        // The current profile is copied and applied again with the tracked app's bundle ID, which
        // moves the status away from defaultProfile.
        KeypadProfile profile = m_env->store.profile();
        profile.appBundleID = InspectorFixture::trackedApp;
        m_env->store.applyProfile(profile);
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<InspectorFixture>();
        m_env->load(u"Main: a@0"_s);
        m_editor = std::make_unique<RecentFolderEditor>(m_env->store, m_env->services);
    }
    void cleanup()
    {
        m_editor.reset();
        m_env.reset();
    }

    void rows()
    {
        QComboBox* picker = m_editor->folderPicker();
        // There are eight rows. Row 0 reads "Most recent" and row N reads "N+1. most recent", so
        // row 7 is "8. most recent".
        QCOMPARE(picker->count(), 8);
        QCOMPARE(picker->itemText(0), u"Most recent"_s);
        QCOMPARE(picker->itemText(1), u"2. most recent"_s);
        QCOMPARE(picker->itemText(7), u"8. most recent"_s);
        QCOMPARE(m_editor->revealToggle()->text(), u"Show last file in the file manager"_s);
        QList<QPair<qint64, bool>> writes;
        connect(m_editor.get(), &RecentFolderEditor::edited, this, [&](qint64 index, bool reveal) {
            writes.append({index, reveal});
        });
        // setValue adds nothing to writes. The later picker write still carries the reveal flag
        // true that it set.
        m_editor->setValue(3, true);
        QCOMPARE(picker->currentIndex(), 3);
        picker->setCurrentIndex(5);
        // setCurrentIndex alone does not emit activated, so the test emits it to stand for a user
        // choice.
        Q_EMIT picker->activated(5);
        m_editor->revealToggle()->setChecked(false);
        // Exactly two writes arrive: the picker choice (5, true), then unchecking the toggle (5,
        // false).
        QCOMPARE(writes, (QList<QPair<qint64, bool>>{{5, true}, {5, false}}));
    }

    void status_data()
    {
        QTest::addColumn<bool>("appProfile");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<RecentFolderEditor::Status>("status");
        QTest::addColumn<QString>("folder");
        // Without an app profile the status stays defaultProfile at any index. With one, index 0
        // maps to Work and 2 to Tax, while 3 (past the three entries) and -1 give noFolder.
        QTest::newRow("default profile")
            << false << 0ll << RecentFolderEditor::Status::defaultProfile << QString();
        QTest::newRow("newest") << true << 0ll << RecentFolderEditor::Status::folder << u"Work"_s;
        QTest::newRow("third") << true << 2ll << RecentFolderEditor::Status::folder << u"Tax"_s;
        QTest::newRow("beyond the list")
            << true << 3ll << RecentFolderEditor::Status::noFolder << QString();
        QTest::newRow("negative") << true << -1ll << RecentFolderEditor::Status::noFolder
                                  << QString();
    }

    void status()
    {
        QFETCH(bool, appProfile);
        QFETCH(qint64, index);
        QFETCH(RecentFolderEditor::Status, status);
        QFETCH(QString, folder);
        m_editor->setValue(index, false);
        // Before any folders are tracked and with the default profile, the status is
        // defaultProfile.
        QCOMPARE(m_editor->status(), RecentFolderEditor::Status::defaultProfile);
        const QStringList folders = trackFolders();
        QCOMPARE(folders.size(), 3);
        // Tracker entries appear asynchronously, so the count is polled.
        QTRY_COMPARE(m_env->tracker->entries().size(), 3);
        if (appProfile)
            makeAppProfile();
        // The form follows the tracker and the store by itself.
        QCOMPARE(m_editor->status(), status);
        if (status == RecentFolderEditor::Status::folder) {
            QCOMPARE(m_editor->folderLabel()->text(), folder);
            // The label shows only the folder name, while its tooltip holds the full path.
            QCOMPARE(m_editor->folderLabel()->toolTip(),
                     QDir::homePath() + u"/Documents/"_s + folder);
        }
    }

    void allowAccess()
    {
        QList<QList<RecentFolder>> published;
        // Each list the tracker publishes is recorded, so the test can count publications.
        m_env->tracker->onChange = [&](const QList<RecentFolder>& f) { published << f; };
        // An empty answer makes the panel return no folder. Nothing is then published and no
        // access preference is stored.
        m_env->dialogs.answers.enqueue(std::nullopt);
        m_editor->allowAccess();
        // Exactly one panel is asked for, a folder panel, with the tracker's title and prompt and
        // starting in the home folder.
        QCOMPARE(m_env->dialogs.asked(), QList{FilePanel::Content::folder});
        const FilePanel& panel = m_env->dialogs.panels.first();
        QCOMPARE(panel.title, RecentFolderTracker::accessPanelMessage());
        QCOMPARE(panel.prompt, RecentFolderTracker::accessPanelPrompt());
        QCOMPARE(panel.directory, QDir::homePath());
        QVERIFY(published.isEmpty());
        QCOMPARE(m_env->trackerPreferences.value(u"recentFoldersAccess"_s), std::nullopt);

        // Answering with the home folder publishes once and stores a value under
        // recentFoldersAccess.
        m_env->dialogs.answers.enqueue(QDir::homePath());
        m_editor->allowAccess();
        QCOMPARE(published.size(), 1);
        QVERIFY(m_env->trackerPreferences.value(u"recentFoldersAccess"_s).has_value());
    }
};

QTEST_MAIN(TestRecentFolderEditor)
#include "TestRecentFolderEditor.moc"
