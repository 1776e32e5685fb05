#pragma once

// The desktop's file manager, asked to show a file.

#include <QString>

#include <functional>

namespace vostrel {

class FileViewer
{
public:
    virtual ~FileViewer() = default;

    // Shows the file selected in a file manager window. `done` learns whether
    // a file manager took the request; it is called later, never inside the
    // call.
    virtual void showFile(const QString& path, std::function<void(bool shown)> done) = 0;
};

} // namespace vostrel
