#pragma once

// The desktop entries of the installed apps, as GIO finds them in the XDG
// application folders (Desktop Entry rules: precedence, Hidden, NoDisplay,
// OnlyShowIn, TryExec).

#include <QList>
#include <QString>
#include <QStringList>

namespace vostrel {

struct DesktopApplication
{
    // The desktop-file id without ".desktop" ("org.gnome.TextEditor").
    QString id;
    // The name app lists show.
    QString name;
    // App lists show it (not NoDisplay, meant for this desktop).
    bool shown = false;
    // StartupWMClass: the WM_CLASS its windows carry, when the entry says.
    QString startupWMClass;
    // Canonical paths of the programs of TryExec and of Exec, where they are found.
    QStringList programs;

    bool operator==(const DesktopApplication&) const = default;

    // Every entry GIO lists, first occurrences of an id only. Safe to call
    // from any thread.
    static QList<DesktopApplication> all();
};

} // namespace vostrel
