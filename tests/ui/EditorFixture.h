#pragma once

// What the editor's views run on in tests: the real profile store on real
// files in a fresh temporary home, and the desktop's real workspace, which
// finds the apps a test installs there.

#include "model/ProfileStore.h"
#include "platform/Workspace.h"
#include "support/FakePreferences.h"
#include "support/ProfileLayout.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace vostrel::test {

class EditorFixture
{
public:
    EditorFixture() : store(preferences, Workspace::system(), PresetCatalogue{}) {}

    // Makes the profile of `layout` (see ProfileLayout.h) the current one.
    void load(const QString& layout, qint64 columns = 4, qint64 rows = 3)
    {
        store.applyProfile(profileFromLayout(layout, columns, rows));
    }

    QUuid pageID(const QString& name) const
    {
        const KeypadPage* page = pageNamed(store.profile(), name);
        return page ? page->id : QUuid();
    }

    // The layout of the current profile (see ProfileLayout.h).
    QString layout() const { return layoutOf(store.profile()); }

    // Installs an app the workspace finds: a desktop entry "<id>.desktop" in
    // the temporary home's application folder. Returns the entry's path.
    QString installApp(const QString& id, const QString& name, const QString& type = "Application")
    {
        const QString folder = home.dataHome() + QStringLiteral("/applications");
        QDir().mkpath(folder);
        const QString path = folder + u'/' + id + QStringLiteral(".desktop");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("[Desktop Entry]\nType=" + type.toUtf8() + "\nName=" + name.toUtf8() +
                   "\nExec=true\n");
        return path;
    }

    TemporaryHome home;
    FakePreferences preferences;
    ProfileStore store;
};

} // namespace vostrel::test
