#pragma once

// The desktop's view of installed apps and files, apps named by bundle
// identifier. On Linux a bundle identifier is a desktop-entry id:
// "org.gnome.TextEditor" stands for "org.gnome.TextEditor.desktop" in one of
// the application folders.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace vostrel {

class Workspace
{
public:
    virtual ~Workspace() = default;

    // Where the app with this bundle identifier is installed, or nothing when
    // it is not.
    virtual std::optional<QString> applicationPath(const QString& bundleID) const = 0;

    // The bundle identifiers of every installed app, in the order they were
    // found; the same identifier may appear more than once.
    virtual QStringList applicationBundleIDs() const = 0;

    // The app's icon at `size`, or a null image when the app or its icon is unknown.
    virtual QImage applicationIcon(const QString& bundleID, const QSize& size) const = 0;

    // The icon of a file or folder at `size`; a generic document icon for a
    // path that does not exist. Null only when no icon theme can draw one.
    virtual QImage fileIcon(const QString& path, const QSize& size) const = 0;

    // The document types the app declares it edits, first occurrences in
    // declaration order; empty for an unknown app.
    virtual QStringList documentTypes(const QString& bundleID) const = 0;

    // An installed app as a file names it: its bundle identifier and the name
    // it shows.
    struct ApplicationEntry
    {
        QString bundleID;
        QString name;

        bool operator==(const ApplicationEntry&) const = default;
    };
    // The installed app the file at `path` stands for (on Linux, an app's
    // desktop entry that the app is found under), or nothing for any other file.
    virtual std::optional<ApplicationEntry> applicationForFile(const QString& path) const = 0;

    // How opening an app, an address or a file ended.
    struct LaunchOutcome
    {
        enum class Status
        {
            done,
            notFound, // no such app, or no app for this kind of address or file
            failed,   // the description says why
        };
        Status status = Status::done;
        QString description;

        bool operator==(const LaunchOutcome&) const = default;
    };
    // Called once, from the event loop, unless the context is gone by then.
    using LaunchCallback = std::function<void(const LaunchOutcome&)>;

    // Starts the app (or brings it to the front when it runs) and reports
    // once it has been launched.
    virtual void openApplication(const QString& bundleID, QObject* context,
                                 LaunchCallback done) const = 0;
    // Opens the address with the user's app for its scheme.
    virtual void openURL(const QUrl& url, QObject* context, LaunchCallback done) const = 0;
    // Opens the file or folder with the user's app for its type; failed when
    // there is nothing at the path.
    virtual void openFile(const QString& path, QObject* context, LaunchCallback done) const = 0;

    // The workspace of the user's session, shared by the whole program.
    static const Workspace& system();
};

} // namespace vostrel
