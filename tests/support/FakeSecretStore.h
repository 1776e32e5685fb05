#pragma once

// A SecretStore in memory that records every call. `unavailable` makes every
// operation fail as a store that cannot be reached; `failSaves` fails saves only.

#include "platform/SecretStore.h"

#include <QMap>
#include <QStringList>

namespace vostrel::test {

class FakeSecretStore final : public SecretStore
{
public:
    QMap<QString, QByteArray> items;
    bool unavailable = false;
    bool failSaves = false;
    // "load ACCOUNT", "save ACCOUNT", "remove ACCOUNT", in call order.
    QStringList calls;

    Loaded load(const QString& account) override;
    Saved save(const QByteArray& value, const QString& account) override;
    void remove(const QString& account) override;
};

} // namespace vostrel::test
