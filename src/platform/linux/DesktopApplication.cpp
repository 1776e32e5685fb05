/*
 * Lists the installed apps in GIO's registry as DesktopApplication values, reducing each desktop
 * entry to its id, name, visibility, window class and the resolved programs of TryExec and Exec.
 */
#include "platform/linux/DesktopApplication.h"

#include <QFileInfo>

#include <gio/gdesktopappinfo.h>

namespace vostrel {

namespace {

// The canonical path of the program a TryExec or Exec names, or nothing.
QString programPath(const char* program)
{
    // A null or empty name gives an empty path, which all() skips.
    if (!program || !*program)
        return {};
    gchar* found = g_find_program_in_path(program);
    if (!found)
        return {};
    // Canonical, so a program reached through symlinks compares equal to its target.
    const QString path = QFileInfo(QString::fromLocal8Bit(found)).canonicalFilePath();
    g_free(found);
    return path;
}

} // namespace

QList<DesktopApplication> DesktopApplication::all()
{
    QList<DesktopApplication> out;
    GList* infos = g_app_info_get_all();
    for (GList* item = infos; item; item = item->next) {
        // Only desktop-file entries have the StartupWMClass and TryExec read below.
        if (!G_IS_DESKTOP_APP_INFO(item->data))
            continue;
        GAppInfo* info = G_APP_INFO(item->data);
        GDesktopAppInfo* desktop = G_DESKTOP_APP_INFO(item->data);
        const char* id = g_app_info_get_id(info);
        if (!id)
            continue;
        DesktopApplication app;
        app.id = QString::fromUtf8(id);
        // ".desktop" is 8 characters: "org.gnome.TextEditor.desktop" becomes
        // "org.gnome.TextEditor".
        if (app.id.endsWith(u".desktop"))
            app.id.chop(8);
        app.name = QString::fromUtf8(g_app_info_get_display_name(info));
        app.shown = g_app_info_should_show(info);
        app.startupWMClass = QString::fromUtf8(g_desktop_app_info_get_startup_wm_class(desktop));
        gchar* tryExec = g_desktop_app_info_get_string(desktop, "TryExec");
        for (const QString& path :
             {programPath(tryExec), programPath(g_app_info_get_executable(info))}) {
            // A TryExec that names the same program as Exec is kept once.
            if (!path.isEmpty() && !app.programs.contains(path))
                app.programs.append(path);
        }
        g_free(tryExec);
        out.append(std::move(app));
    }
    // Frees the list and drops each app info's reference.
    g_list_free_full(infos, g_object_unref);
    return out;
}

} // namespace vostrel
