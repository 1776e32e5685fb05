/*
 * Keeps secrets in a map keyed by account and logs each call before any failure check, so `calls`
 * lists refused operations too.
 */
#include "support/FakeSecretStore.h"

namespace vostrel::test {

SecretStore::Loaded FakeSecretStore::load(const QString& account)
{
    calls.append(QStringLiteral("load ") + account);
    if (unavailable)
        return Loaded::unavailable(QStringLiteral("the fake store is unavailable"));
    const auto it = items.constFind(account);
    if (it == items.constEnd())
        return Loaded::missing();
    return Loaded::found(*it);
}

SecretStore::Saved FakeSecretStore::save(const QByteArray& value, const QString& account)
{
    calls.append(QStringLiteral("save ") + account);
    // A refused save leaves `items` unchanged.
    if (unavailable || failSaves)
        return Saved::failure(QStringLiteral("the fake store refuses to save"));
    items.insert(account, value);
    return Saved::success();
}

void FakeSecretStore::remove(const QString& account)
{
    calls.append(QStringLiteral("remove ") + account);
    // When the store is unavailable, remove does nothing and reports nothing, but the call is
    // still recorded.
    if (!unavailable)
        items.remove(account);
}

} // namespace vostrel::test
