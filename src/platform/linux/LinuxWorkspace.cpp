/*
 * Answers the workspace questions for Linux: desktop entries come from GIO, icons from the icon
 * theme, and running and frontmost apps from an X11 watcher made on first use. Launches use GIO's
 * asynchronous calls when Qt's event dispatcher is the GLib one, with a heap-allocated
 * PendingLaunch carrying the callback to appLaunched or defaultLaunched, which take ownership of
 * it; otherwise the blocking call runs. Either way the outcome goes to the callback through
 * deliverLater with the caller's context. Workspace::system() returns one static instance.
 */
#include "platform/linux/LinuxWorkspace.h"

#include "platform/DeliverLater.h"
#include "platform/IconTheme.h"
#include "platform/linux/DesktopApplication.h"
#include "platform/linux/X11ApplicationWatcher.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

namespace vostrel {

namespace {

// Lets std::unique_ptr drop a GObject reference with g_object_unref; a null pointer is left alone.
template <typename T>
struct GObjectDeleter
{
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

QString translated(const char* text)
{
    // Uses the "Vostrel" context that the QT_TRANSLATE_NOOP markers below name, so their strings
    // find their translations.
    return QCoreApplication::translate("Vostrel", text);
}

QImage render(const QIcon& icon, const QSize& size)
{
    // An empty image stands for no icon, both when the icon is null and when it yields no pixmap
    // at the size.
    if (icon.isNull())
        return {};
    const QPixmap pixmap = icon.pixmap(size);
    if (pixmap.isNull())
        return {};
    return pixmap.toImage();
}

QString fromUtf8(const char* text)
{
    // A null C string becomes a null QString instead of being read.
    return text ? QString::fromUtf8(text) : QString();
}

// The entry with exactly this id.
GObjectPtr<GDesktopAppInfo> exactApp(const QString& bundleID)
{
    // Checking first keeps ids holding "/" or other characters out of the file name given to GIO.
    if (!LinuxWorkspace::isValidBundleID(bundleID))
        return nullptr;
    // For example "org.gnome.TextEditor" becomes "org.gnome.TextEditor.desktop"; GIO returns null
    // when no entry has that id.
    const QByteArray id = (bundleID + QStringLiteral(".desktop")).toUtf8();
    return GObjectPtr<GDesktopAppInfo>(g_desktop_app_info_new(id.constData()));
}

// The entry with the id, else the user's app for the role it stands for.
GObjectPtr<GDesktopAppInfo> appOrDefault(const QString& bundleID)
{
    if (GObjectPtr<GDesktopAppInfo> app = exactApp(bundleID))
        return app;
    const QString role = LinuxWorkspace::defaultAppRole(bundleID);
    if (role.isEmpty())
        return nullptr;
    const QByteArray name = role.toUtf8();
    // A role with "/" is a MIME type, else a URI scheme: "com.apple.finder" asks the default for
    // "inode/directory", "com.apple.Safari" the default for the "https" scheme.
    GAppInfo* info = role.contains(u'/') ? g_app_info_get_default_for_type(name.constData(), FALSE)
                                         : g_app_info_get_default_for_uri_scheme(name.constData());
    // Only desktop entries are usable here, since callers read the entry's file name and Icon key;
    // any other kind of app info is released and treated as none.
    if (info && !G_IS_DESKTOP_APP_INFO(info)) {
        g_object_unref(info);
        return nullptr;
    }
    return GObjectPtr<GDesktopAppInfo>(G_DESKTOP_APP_INFO(info));
}

bool loopRunsGlib()
{
    // GIO's asynchronous results arrive through the GLib main context, which only Qt's GLib-based
    // dispatcher iterates; the class name is checked because the dispatcher type is private to Qt.
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

// Carries a callback through GIO's asynchronous calls.
struct PendingLaunch
{
    // Becomes null if the context object is destroyed while the launch is pending.
    QPointer<QObject> context;
    Workspace::LaunchCallback done;
    Workspace::LaunchOutcome::Status failure = Workspace::LaunchOutcome::Status::failed;
    QString notFoundText;
};

void deliver(QObject* context, const Workspace::LaunchCallback& done,
             const Workspace::LaunchOutcome& outcome)
{
    deliverLater(context, [done, outcome] { done(outcome); });
}

// Takes ownership of `error` and frees it. Success gives done; G_IO_ERROR_NOT_SUPPORTED gives
// notFound with `notFoundText`; any other failure gives failed with GLib's message, or an empty
// text when no error was set.
Workspace::LaunchOutcome outcomeOf(gboolean ok, GError* error, const QString& notFoundText)
{
    using Status = Workspace::LaunchOutcome::Status;
    if (ok)
        return {Status::done, {}};
    Workspace::LaunchOutcome outcome{Status::failed, fromUtf8(error ? error->message : nullptr)};
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED))
        outcome = {Status::notFound, notFoundText};
    if (error)
        g_error_free(error);
    return outcome;
}

void appLaunched(GObject* source, GAsyncResult* result, gpointer data)
{
    // Takes back the PendingLaunch allocated when the launch started and frees it after
    // delivering.
    std::unique_ptr<PendingLaunch> pending(static_cast<PendingLaunch*>(data));
    GError* error = nullptr;
    const gboolean ok = g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error);
    deliver(pending->context, pending->done, outcomeOf(ok, error, pending->notFoundText));
}

void defaultLaunched(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingLaunch> pending(static_cast<PendingLaunch*>(data));
    GError* error = nullptr;
    const gboolean ok = g_app_info_launch_default_for_uri_finish(result, &error);
    deliver(pending->context, pending->done, outcomeOf(ok, error, pending->notFoundText));
}

void openWithDefault(const QByteArray& uri, QObject* context, Workspace::LaunchCallback done,
                     const QString& notFoundText)
{
    // Unreferenced when this function returns, on both paths.
    GObjectPtr<GAppLaunchContext> launchContext(g_app_launch_context_new());
    if (!loopRunsGlib()) {
        GError* error = nullptr;
        const gboolean ok =
            g_app_info_launch_default_for_uri(uri.constData(), launchContext.get(), &error);
        deliver(context, done, outcomeOf(ok, error, notFoundText));
        return;
    }
    // The PendingLaunch is owned by defaultLaunched from here on; `failure` keeps its default.
    g_app_info_launch_default_for_uri_async(
        uri.constData(), launchContext.get(), nullptr, defaultLaunched,
        new PendingLaunch{context, std::move(done), {}, notFoundText});
}

} // namespace

QStringList LinuxWorkspace::applicationFolders()
{
    // Relative paths are ignored, as the base-directory rules require; cleanPath lets duplicates
    // compare equal.
    const auto absoluteOrEmpty = [](const QString& path) {
        return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
    };
    QStringList dataFolders;
    QString home = absoluteOrEmpty(qEnvironmentVariable("XDG_DATA_HOME"));
    // An unset or relative XDG_DATA_HOME falls back to ~/.local/share.
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    dataFolders << home;

    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // The defaults apply only when the variable is empty; if it is set but every entry is
    // relative, no system folder is listed.
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share/:/usr/share/");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString folder = absoluteOrEmpty(dir);
        if (!folder.isEmpty())
            dataFolders << folder;
    }

    // Example: XDG_DATA_HOME unset, home /home/u and XDG_DATA_DIRS "/usr/share/:/usr/share" give
    // /home/u/.local/share/applications and /usr/share/applications, the second entry being
    // dropped as a duplicate.
    QStringList folders;
    for (const QString& folder : std::as_const(dataFolders)) {
        const QString applications = folder + QStringLiteral("/applications");
        if (!folders.contains(applications))
            folders << applications;
    }
    return folders;
}

bool LinuxWorkspace::isValidBundleID(const QString& bundleID)
{
    // The length is counted in UTF-16 code units.
    if (bundleID.isEmpty() || bundleID.size() > 255)
        return false;
    if (bundleID.startsWith(u'.') || bundleID.startsWith(u'-'))
        return false;
    // "org.kde.Foo" passes; "kde/org.kde.Foo" fails on "/" and "../x" on its leading ".".
    for (const QChar c : bundleID) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                        (u >= u'0' && u <= u'9') || u == u'.' || u == u'_' || u == u'-' ||
                        u == u'+';
        if (!ok)
            return false;
    }
    return true;
}

QString LinuxWorkspace::defaultAppRole(const QString& bundleID)
{
    // Any id outside this table yields an empty string through value().
    static const QHash<QString, QString> roles = {
        {QStringLiteral("com.apple.Safari"), QStringLiteral("https")},
        {QStringLiteral("com.apple.finder"), QStringLiteral("inode/directory")},
        {QStringLiteral("com.apple.mail"), QStringLiteral("mailto")},
        {QStringLiteral("com.apple.Notes"), QStringLiteral("text/plain")},
        {QStringLiteral("com.apple.Music"), QStringLiteral("audio/mpeg")},
    };
    return roles.value(bundleID);
}

std::optional<QString> LinuxWorkspace::applicationPath(const QString& bundleID) const
{
    const GObjectPtr<GDesktopAppInfo> app = exactApp(bundleID);
    if (!app)
        return std::nullopt;
    // The entry's .desktop file as GIO found it; an empty path gives no answer.
    const QString path = QFile::decodeName(g_desktop_app_info_get_filename(app.get()));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<Workspace::ApplicationEntry>
LinuxWorkspace::applicationForFile(const QString& path) const
{
    static const QString suffix = QStringLiteral(".desktop");
    // Only a regular file can be an entry: reading a pipe or a device named
    // like one could wait for ever.
    const QFileInfo info(path);
    // Both the name and the kind of file are checked before anything is read.
    if (!path.endsWith(suffix) || !info.isFile())
        return std::nullopt;
    const QString canonical = info.canonicalFilePath();
    // The desktop-file id: the path below the application folder, "/" as "-".
    for (const QString& applications : applicationFolders()) {
        // Both sides are canonical, so symbolic links resolve to their targets before comparing; a
        // folder that does not exist yields an empty path and is skipped.
        const QString folder = QDir(applications).canonicalPath();
        if (folder.isEmpty() || !canonical.startsWith(folder + u'/'))
            continue;
        // Example: /home/u/.local/share/applications/kde/org.kde.Foo.desktop below
        // /home/u/.local/share/applications gives "kde/org.kde.Foo", then "kde-org.kde.Foo".
        QString id = canonical.mid(folder.size() + 1);
        id.chop(suffix.size());
        id.replace(u'/', u'-');
        // The first folder holding the file decides; a different file under the same id means this
        // one is hidden, and no later folder is tried.
        const GObjectPtr<GDesktopAppInfo> app = exactApp(id);
        // The id may name an entry of an earlier folder that hides this one.
        if (!app || QFileInfo(QFile::decodeName(g_desktop_app_info_get_filename(app.get())))
                            .canonicalFilePath() != canonical)
            return std::nullopt;
        return ApplicationEntry{id, fromUtf8(g_app_info_get_name(G_APP_INFO(app.get())))};
    }
    // A launcher outside the application folders (one on the desktop, say)
    // stands for the installed app of the same id.
    QString id = info.fileName();
    id.chop(suffix.size());
    if (const GObjectPtr<GDesktopAppInfo> app = exactApp(id))
        return ApplicationEntry{id, fromUtf8(g_app_info_get_name(G_APP_INFO(app.get())))};
    return std::nullopt;
}

QStringList LinuxWorkspace::applicationBundleIDs() const
{
    QStringList ids;
    // The list holds one reference per item, all released by g_list_free_full below.
    GList* all = g_app_info_get_all();
    for (GList* item = all; item; item = item->next) {
        QString id = fromUtf8(g_app_info_get_id(G_APP_INFO(item->data)));
        // Strips the 8 characters of ".desktop"; ids without that ending are kept as GIO gives
        // them.
        if (id.endsWith(u".desktop"))
            id.chop(8);
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    }
    g_list_free_full(all, g_object_unref);
    return ids;
}

QImage LinuxWorkspace::applicationIcon(const QString& bundleID, const QSize& size) const
{
    const GObjectPtr<GDesktopAppInfo> app = appOrDefault(bundleID);
    if (!app)
        return {};
    // Returns a newly allocated copy, or null when the entry has no Icon key; freed right after
    // conversion.
    char* value = g_desktop_app_info_get_string(app.get(), "Icon");
    const QString icon = fromUtf8(value);
    g_free(value);
    if (icon.isEmpty())
        return {};
    // Done before either kind of lookup, file path or theme name.
    IconTheme::ensure();
    if (QFileInfo(icon).isAbsolute())
        return render(QIcon(icon), size);
    return render(QIcon::fromTheme(icon), size);
}

QImage LinuxWorkspace::fileIcon(const QString& path, const QSize& size) const
{
    IconTheme::ensure();
    const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(path);
    // Tries the type's own icon, then its generic one, then "text-x-generic", so most files get
    // some icon.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    return render(icon, size);
}

QStringList LinuxWorkspace::documentTypes(const QString& bundleID) const
{
    const GObjectPtr<GDesktopAppInfo> app = exactApp(bundleID);
    if (!app)
        return {};
    QStringList out;
    // GIO's array ends with a null pointer and may itself be null for an entry without MimeType.
    const char** types = g_app_info_get_supported_types(G_APP_INFO(app.get()));
    for (; types && *types; ++types) {
        const QString type = QString::fromUtf8(*types);
        // Folders and URL schemes are what an app opens, not documents it edits.
        if (type.startsWith(u"inode/") || type.startsWith(u"x-scheme-handler/"))
            continue;
        // Duplicates are dropped and the entry's order is kept.
        if (!out.contains(type))
            out.append(type);
    }
    return out;
}

void LinuxWorkspace::openApplication(const QString& bundleID, QObject* context,
                                     LaunchCallback done) const
{
    const GObjectPtr<GDesktopAppInfo> app = appOrDefault(bundleID);
    if (!app) {
        // An unknown id reports notFound with no text, still through deliverLater.
        deliver(context, done, {LaunchOutcome::Status::notFound, {}});
        return;
    }
    GObjectPtr<GAppLaunchContext> launchContext(g_app_launch_context_new());
    if (!loopRunsGlib()) {
        GError* error = nullptr;
        const gboolean ok =
            g_app_info_launch_uris(G_APP_INFO(app.get()), nullptr, launchContext.get(), &error);
        deliver(context, done, outcomeOf(ok, error, {}));
        return;
    }
    // A null file list starts the app without opening anything; appLaunched owns the PendingLaunch
    // from here on.
    g_app_info_launch_uris_async(G_APP_INFO(app.get()), nullptr, launchContext.get(), nullptr,
                                 appLaunched, new PendingLaunch{context, std::move(done), {}, {}});
}

void LinuxWorkspace::openURL(const QUrl& url, QObject* context, LaunchCallback done) const
{
    // toEncoded gives the percent-encoded URI bytes that GIO takes.
    openWithDefault(
        url.toEncoded(), context, std::move(done),
        translated(QT_TRANSLATE_NOOP("Vostrel", "No app is set up to open this address.")));
}

void LinuxWorkspace::openFile(const QString& path, QObject* context, LaunchCallback done) const
{
    // Checked first so a missing file gets its own message rather than GIO's error.
    if (!QFileInfo::exists(path)) {
        deliver(context, done,
                {LaunchOutcome::Status::failed,
                 translated(QT_TRANSLATE_NOOP("Vostrel", "The file does not exist."))});
        return;
    }
    openWithDefault(
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded(), context,
        std::move(done),
        translated(QT_TRANSLATE_NOOP("Vostrel", "No app is set up to open this file.")));
}

LinuxWorkspace::~LinuxWorkspace()
{
    // Gone already when the application ended first.
    delete m_watcher;
}

X11ApplicationWatcher* LinuxWorkspace::watcher() const
{
    // Made at most once and only while a QCoreApplication exists; called earlier, it returns the
    // empty watcher and leaves m_watching false, so a later call tries again.
    if (!m_watching && QCoreApplication::instance()) {
        m_watching = true;
        // Ends with the application, whose event loop it lives in.
        m_watcher = new X11ApplicationWatcher(m_events, {}, &DesktopApplication::all,
                                              QCoreApplication::instance());
    }
    return m_watcher;
}

std::optional<FrontmostApplication> LinuxWorkspace::frontmostApplication() const
{
    const X11ApplicationWatcher* x11 = watcher();
    return x11 ? x11->frontmostApplication() : std::nullopt;
}

QStringList LinuxWorkspace::runningApplications() const
{
    const X11ApplicationWatcher* x11 = watcher();
    return x11 ? x11->runningApplications() : QStringList();
}

WorkspaceEvents& LinuxWorkspace::events() const
{
    // Calling watcher() first creates the watcher that feeds m_events, so events start once anyone
    // asks for them.
    watcher();
    return m_events;
}

QList<Workspace::ApplicationEntry> LinuxWorkspace::installedApplications() const
{
    QList<ApplicationEntry> out;
    for (const DesktopApplication& app : DesktopApplication::all()) {
        // Entries not marked shown are left out of the list.
        if (app.shown)
            out.append({app.id, app.name});
    }
    return out;
}

const Workspace& Workspace::system()
{
    // A function-local static, constructed on the first call; C++ makes that initialisation
    // thread-safe.
    static const LinuxWorkspace workspace;
    return workspace;
}

} // namespace vostrel
