#pragma once

// Where the program keeps small secrets (the shared secret of the device link):
// one value per account name. The Linux implementation is LinuxSecretStore;
// tests use a recording fake.

#include <QByteArray>
#include <QString>

namespace vostrel {

class SecretStore
{
public:
    struct Loaded
    {
        enum class Status
        {
            found,       // `value` holds the stored bytes
            missing,     // the store answered: there is no item for this account
            unavailable, // the store could not be asked or refused; `error` says why
        };

        Status status = Status::missing;
        QByteArray value;
        QString error;

        static Loaded found(QByteArray value) { return {Status::found, std::move(value), {}}; }
        static Loaded missing() { return {Status::missing, {}, {}}; }
        static Loaded unavailable(QString error)
        {
            return {Status::unavailable, {}, std::move(error)};
        }
    };

    struct Saved
    {
        bool ok = false;
        QString error; // empty when ok

        static Saved success() { return {true, {}}; }
        static Saved failure(QString error) { return {false, std::move(error)}; }
    };

    virtual ~SecretStore();

    // Reads the item of `account`. A missing item and a store that cannot be
    // read are told apart, so a caller never mistakes one for the other.
    virtual Loaded load(const QString& account) = 0;

    // Writes `value` as the item of `account`, replacing any earlier value in
    // one step: a failed save leaves the earlier value in place.
    virtual Saved save(const QByteArray& value, const QString& account) = 0;

    // Removes the item of `account`; a missing item is not an error.
    virtual void remove(const QString& account) = 0;
};

} // namespace vostrel
