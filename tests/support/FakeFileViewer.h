#pragma once

#include "platform/FileViewer.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace vostrel::test {

// A file manager for tests: records the files it is asked to show and
// answers later whether it showed them.
class FakeFileViewer final : public QObject, public FileViewer
{
public:
    void showFile(const QString& path, std::function<void(bool shown)> done) override
    {
        shown << path;
        QTimer::singleShot(0, this, [answer = answers, done = std::move(done)] { done(answer); });
    }

    bool answers = true;
    QStringList shown;
};

} // namespace vostrel::test
