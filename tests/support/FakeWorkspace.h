#pragma once

#include "platform/Workspace.h"

#include <QColor>
#include <QHash>
#include <QStringList>

namespace vostrel::test {

// A workspace whose installed apps the test declares. Icons are plain
// coloured squares so a test can tell them apart; every icon request is recorded.
class FakeWorkspace final : public Workspace
{
public:
    struct App
    {
        QString path;
        QColor iconColor; // invalid: the app has no icon
        QStringList documentTypes;
    };

    std::optional<QString> applicationPath(const QString& bundleID) const override
    {
        if (!apps.contains(bundleID))
            return std::nullopt;
        return apps.value(bundleID).path;
    }
    QImage applicationIcon(const QString& bundleID, const QSize& size) const override
    {
        iconRequests.append(QStringLiteral("app:") + bundleID);
        if (!apps.contains(bundleID) || !apps.value(bundleID).iconColor.isValid())
            return {};
        return square(apps.value(bundleID).iconColor, size);
    }
    QImage fileIcon(const QString& path, const QSize& size) const override
    {
        iconRequests.append(QStringLiteral("file:") + path);
        return square(Qt::gray, size);
    }
    QStringList documentTypes(const QString& bundleID) const override
    {
        return apps.value(bundleID).documentTypes;
    }

    static QImage square(const QColor& color, const QSize& size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    }

    QHash<QString, App> apps;
    mutable QStringList iconRequests;
};

} // namespace vostrel::test
