#pragma once

// Linux desktops offer no general way to learn the document behind another
// app's window: the accessibility bus names windows, not their files, and
// only a few apps tell it more. The probe therefore reads nothing. The apps'
// documents reach the recent folders through the recently-used list instead,
// which GTK, KDE and LibreOffice apps write themselves.

#include "platform/FocusedDocumentProbe.h"

namespace vostrel {

class LinuxFocusedDocumentProbe final : public FocusedDocumentProbe
{
public:
    bool isTrusted() const override { return false; }
    std::optional<QString> focusedDocument(const QString&) const override { return std::nullopt; }
};

} // namespace vostrel
