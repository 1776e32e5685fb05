#pragma once

// Reads which document an app shows in its focused window, through the
// desktop's accessibility interface.

#include <QString>

#include <optional>

namespace vostrel {

class FocusedDocumentProbe
{
public:
    virtual ~FocusedDocumentProbe() = default;

    // Whether this program may read other apps' windows; asked without
    // prompting the user.
    virtual bool isTrusted() const = 0;

    // The address of the document shown in the focused window of the running
    // app with this bundle identifier, as the app gives it (a URL text for a
    // file); nothing when there is no such window or document.
    virtual std::optional<QString> focusedDocument(const QString& bundleID) const = 0;
};

} // namespace vostrel
