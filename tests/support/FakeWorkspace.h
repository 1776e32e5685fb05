#pragma once

// A workspace for tests: the apps the test installs, found by their exact
// bundle identifier, and the identifiers a listing of the apps gives. Every
// question is recorded.

#include "platform/Workspace.h"

#include <QHash>

namespace vostrel {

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

    // Bundle identifier -> path of the app.
    QHash<QString, QString> installed;
    QStringList listed;

    mutable QStringList pathRequests;
    mutable int listings = 0;
};

} // namespace vostrel
