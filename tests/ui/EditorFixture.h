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
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QTest>

namespace vostrel::test {

struct DropResult
{
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Drags `data` into `target` at `at` and drops it there, as the window system
// does: the drop reaches the widget that accepted the drag's entry.
inline DropResult dragAndDrop(QWidget* target, const QPoint& at, const QMimeData* data,
                              Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction,
                              Qt::KeyboardModifiers modifiers = {})
{
    QDragEnterEvent enter(at, possible, data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(at, possible, data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(target, &drop);
    return {drop.isAccepted(), drop.dropAction()};
}

class EditorFixture
{
public:
    explicit EditorFixture(PresetCatalogue presets = {})
        : store(preferences, Workspace::system(), std::move(presets))
    {}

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
    // the temporary home's application folder, with an icon of one colour when
    // `iconColor` is valid. Returns the entry's path.
    QString installApp(const QString& id, const QString& name,
                       const QString& type = QStringLiteral("Application"),
                       const QColor& iconColor = QColor())
    {
        const QString folder = home.dataHome() + QStringLiteral("/applications");
        QDir().mkpath(folder);
        const QString path = folder + u'/' + id + QStringLiteral(".desktop");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        QByteArray entry =
            "[Desktop Entry]\nType=" + type.toUtf8() + "\nName=" + name.toUtf8() + "\nExec=true\n";
        if (iconColor.isValid()) {
            const QString icon = home.path() + u'/' + id + QStringLiteral(".png");
            QImage image(64, 64, QImage::Format_RGB32);
            image.fill(iconColor);
            image.save(icon);
            entry += "Icon=" + icon.toUtf8() + "\n";
        }
        file.write(entry);
        return path;
    }

    TemporaryHome home;
    FakePreferences preferences;
    ProfileStore store;
};

} // namespace vostrel::test
