#pragma once

// The desktop's Secret Service (through QtKeychain) where one answers on the
// session bus; otherwise files readable only by this user in the data folder,
// with one logged warning.

#include "platform/SecretStore.h"
#include "platform/linux/FileSecretStore.h"

#include <chrono>

namespace vostrel {

class LinuxSecretStore final : public SecretStore
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{30000};

    // `service` names the items in the Secret Service; `fallbackFolder` holds
    // the files used when no Secret Service answers. `timeout` bounds each
    // Secret Service call, which may wait for the user to unlock a keyring.
    explicit LinuxSecretStore(QString service = QStringLiteral("Vostrel"),
                              QString fallbackFolder = defaultFallbackFolder(),
                              std::chrono::milliseconds timeout = defaultTimeout);

    static QString defaultFallbackFolder();

    // True when the session bus has a Secret Service running or able to start.
    static bool secretServiceAnswers();

    Loaded load(const QString& account) override;
    Saved save(const QByteArray& value, const QString& account) override;
    void remove(const QString& account) override;

private:
    FileSecretStore& fallback();

    QString m_service;
    FileSecretStore m_files;
    std::chrono::milliseconds m_timeout;
    bool m_warned = false;
};

} // namespace vostrel
