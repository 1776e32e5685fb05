#pragma once

#include "platform/FocusedDocumentProbe.h"

#include <QHash>
#include <QStringList>

namespace vostrel::test {

// Focused documents for tests: the test says what each app shows; every
// question is recorded.
class FakeFocusedDocumentProbe final : public FocusedDocumentProbe
{
public:
    bool isTrusted() const override { return trusted; }
    std::optional<QString> focusedDocument(const QString& bundleID) const override
    {
        asked << bundleID;
        const auto it = documents.constFind(bundleID);
        if (it == documents.constEnd())
            return std::nullopt;
        return *it;
    }

    bool trusted = true;
    QHash<QString, QString> documents;
    mutable QStringList asked;
};

} // namespace vostrel::test
