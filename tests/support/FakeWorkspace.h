#pragma once

// A workspace for tests: the apps the test installs, found by their exact
// bundle identifier, and the identifiers a listing of the apps gives. Icons
// are plain coloured squares so a test can tell them apart. Every question is
// recorded.

#include "platform/DeliverLater.h"
#include "platform/Workspace.h"

#include <QColor>
#include <QHash>

namespace vostrel::test {

class FakeWorkspace final : public Workspace
{
public:
    std::optional<QString> applicationPath(const QString& bundleID) const override
    {
        pathRequests << bundleID;
        const auto it = installed.constFind(bundleID);
        if (it == installed.constEnd())
            return std::nullopt;
        return *it;
    }

    QStringList applicationBundleIDs() const override
    {
        ++listings;
        return listed;
    }

    QImage applicationIcon(const QString& bundleID, const QSize& size) const override
    {
        iconRequests << QStringLiteral("app:") + bundleID;
        if (!installed.contains(bundleID) || !iconColors.contains(bundleID))
            return {};
        return square(iconColors.value(bundleID), size);
    }

    QImage fileIcon(const QString& path, const QSize& size) const override
    {
        iconRequests << QStringLiteral("file:") + path;
        return square(Qt::gray, size);
    }

    QStringList documentTypes(const QString& bundleID) const override
    {
        return installed.contains(bundleID) ? editedTypes.value(bundleID) : QStringList();
    }

    std::optional<ApplicationEntry> applicationForFile(const QString& path) const override
    {
        const auto it = entryFiles.constFind(path);
        if (it == entryFiles.constEnd() || !installed.contains(it->bundleID))
            return std::nullopt;
        return *it;
    }

    void openApplication(const QString& bundleID, QObject* context,
                         LaunchCallback done) const override
    {
        opened << QStringLiteral("app:") + bundleID;
        LaunchOutcome outcome = launchOutcome;
        if (!installed.contains(bundleID))
            outcome = {LaunchOutcome::Status::notFound, {}};
        answer(context, std::move(done), outcome);
    }

    void openURL(const QUrl& url, QObject* context, LaunchCallback done) const override
    {
        opened << QStringLiteral("url:") + url.toString(QUrl::FullyEncoded);
        answer(context, std::move(done), launchOutcome);
    }

    void openFile(const QString& path, QObject* context, LaunchCallback done) const override
    {
        opened << QStringLiteral("file:") + path;
        answer(context, std::move(done), launchOutcome);
    }

    static void answer(QObject* context, LaunchCallback done, const LaunchOutcome& outcome)
    {
        deliverLater(context, [done, outcome] { done(outcome); });
    }

    static QImage square(const QColor& color, const QSize& size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    }

    // Bundle identifier -> path of the app.
    QHash<QString, QString> installed;
    QStringList listed;
    // Installed apps that have an icon, and the document types apps edit.
    QHash<QString, QColor> iconColors;
    QHash<QString, QStringList> editedTypes;
    // Files that stand for an app: path -> the app.
    QHash<QString, ApplicationEntry> entryFiles;

    // How opening an installed app, any address and any file ends.
    LaunchOutcome launchOutcome;

    // "app:<id>", "url:<address>", "file:<path>" in order.
    mutable QStringList opened;
    mutable QStringList pathRequests;
    mutable QStringList iconRequests;
    mutable int listings = 0;
};

} // namespace vostrel::test
