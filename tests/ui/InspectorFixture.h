#pragma once

// What the inspector's tests run on: the editor fixture (a real store on real
// files in a temporary home), an executor that runs shell commands as real
// child processes (its other platform parts recorded), a recent-folder
// tracker on recorded sources, and dialogs the test answers, so nothing
// blocks.

#include "services/ActionExecutor.h"
#include "services/ProcessRunner.h"
#include "services/RecentFolderTracker.h"
#include "support/FakeAudioBackend.h"
#include "support/FakeDesktopCommands.h"
#include "support/FakeDialogs.h"
#include "support/FakeFileViewer.h"
#include "support/FakeFocusedDocumentProbe.h"
#include "support/FakeInputEvents.h"
#include "support/FakeKeyboardLayout.h"
#include "support/FakeRecentDocumentIndex.h"
#include "support/FakeWorkspace.h"
#include "ui/EditorFixture.h"
#include "ui/EditorServices.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace vostrel::test {

class InspectorFixture : public EditorFixture
{
public:
    static inline const QString trackedApp = QStringLiteral("org.example.Editor");

    InspectorFixture()
    {
        trackerWorkspace.installed.insert(trackedApp, QStringLiteral("/apps/editor.desktop"));
        trackerWorkspace.editedTypes.insert(trackedApp, {QStringLiteral("text/plain")});
        tracker = std::make_unique<RecentFolderTracker>(RecentFolderTracker::Services{
            trackerWorkspace, trackerPreferences, index, viewer, probe,
            [] { return std::optional<QString>(trackedApp); }});
        services.executor = &executor;
        services.input = &input;
        services.recent = tracker.get();
        services.preferences = &trackerPreferences;
        services.dialogs = &dialogs;
        // No shortcuts program: the list stays empty unless a test sets one.
        services.shortcutsProgram = home.path() + QStringLiteral("/no-shortcuts");
    }

    FakeInputEvents input;
    FakeKeyboardLayout keyboard;
    FakeAudioBackend sound;
    AudioControl audio{sound, preferences};
    FakeDesktopCommands desktop;
    ActionExecutor executor{
        {Workspace::system(), input, keyboard, audio, desktop, ProcessRunner::shell()}};

    FakeWorkspace trackerWorkspace;
    FakePreferences trackerPreferences;
    FakeRecentDocumentIndex index;
    FakeFileViewer viewer;
    FakeFocusedDocumentProbe probe;
    std::unique_ptr<RecentFolderTracker> tracker;

    FakeDialogs dialogs;
    EditorServices services;

    // The action's JSON, each page identifier written as <page name> and any
    // other identifier as <id>.
    QString describe(const KeypadAction& action) const
    {
        QString text =
            QString::fromUtf8(QJsonDocument(action.toJson()).toJson(QJsonDocument::Compact));
        static const QRegularExpression uuid(QStringLiteral(
            "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"));
        QString out;
        qsizetype last = 0;
        for (const QRegularExpressionMatch& m : uuid.globalMatch(text)) {
            out += text.mid(last, m.capturedStart() - last);
            QString name = QStringLiteral("id");
            for (const KeypadPage& page : store.profile().pages) {
                if (page.id == QUuid(m.captured()))
                    name = page.name;
            }
            out += u'<' + name + u'>';
            last = m.capturedEnd();
        }
        return out + text.mid(last);
    }

    // The key at `position` of the page named `page`, if any.
    std::optional<KeypadButton> keyAt(const QString& page, qint64 position) const
    {
        if (const KeypadPage* p = pageNamed(store.profile(), page)) {
            for (const KeypadButton& key : p->buttons) {
                if (key.position == position)
                    return key;
            }
        }
        return std::nullopt;
    }
};

} // namespace vostrel::test
