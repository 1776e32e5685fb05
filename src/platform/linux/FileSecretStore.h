#pragma once

// Secrets kept in files: one file per account, holding the raw bytes, readable
// and writable only by the owner (0600), in a folder only the owner may enter
// (0700). Used where no Secret Service answers.

#include "platform/SecretStore.h"

namespace vostrel {

class FileSecretStore final : public SecretStore
{
public:
    // Values larger than this are refused when read: a secret is a few bytes.
    static constexpr qint64 maxValueSize = 64 * 1024;

    explicit FileSecretStore(QString folder);

    const QString& folder() const { return m_folder; }
    QString filePath(const QString& account) const;

    // Account names become file names: letters, digits, '.', '_' and '-', not
    // starting with '.'.
    static bool isValidAccount(const QString& account);

    Loaded load(const QString& account) override;
    Saved save(const QByteArray& value, const QString& account) override;
    void remove(const QString& account) override;

private:
    QString m_folder;
};

} // namespace vostrel
