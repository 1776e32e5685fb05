/*
 * Keeps account secrets in the desktop's Secret Service through QtKeychain when the session bus
 * offers one, and in a FileSecretStore otherwise. Each of load, save and remove asks
 * secretServiceAnswers() anew, so a Secret Service that appears later is used from then on, and
 * runs a single keychain job through runJob, which blocks in a local event loop for at most the
 * timeout. load also reads the file store when the Secret Service has no value, and remove clears
 * both places.
 */
#include "platform/linux/LinuxSecretStore.h"

#include "platform/DataLocation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace vostrel {

namespace {

Q_LOGGING_CATEGORY(lcSecrets, "vostrel.server")

const QString secretServiceName = QStringLiteral("org.freedesktop.secrets");

// What runJob hands back; `error` starts as OtherError so a job that never finishes reads as
// failed.
struct JobOutcome
{
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QByteArray data;
};

// Runs one keychain job to its end, or until `timeout`, in a local event loop.
// A job that outlives the timeout finishes on its own and deletes itself.
JobOutcome runJob(QKeychain::Job* job, std::chrono::milliseconds timeout)
{
    // Shared so the finished lambda and this function hold the same outcome.
    auto outcome = std::make_shared<JobOutcome>();
    QEventLoop loop;
    job->setAutoDelete(true);
    // Keeps QtKeychain from storing the value anywhere else on its own; where no Secret Service
    // answers, this store's own file fallback takes over instead.
    job->setInsecureFallback(false);
    // With the loop as context, the connection ends when the loop is destroyed on return, so a job
    // finishing after the timeout never touches the dead loop.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop](QKeychain::Job* j) {
        outcome->finished = true;
        outcome->error = j->error();
        outcome->errorString = j->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j))
            outcome->data = read->binaryData();
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    // A job may finish inside start(); then exec() would wait for a quit that already happened,
    // until the timeout.
    if (!outcome->finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!outcome->finished) {
        outcome->error = QKeychain::OtherError;
        outcome->errorString = QStringLiteral("the Secret Service did not answer in time");
    }
    return *outcome;
}

} // namespace

LinuxSecretStore::LinuxSecretStore(QString service, QString fallbackFolder,
                                   std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_files(std::move(fallbackFolder)), m_timeout(timeout)
{}

QString LinuxSecretStore::defaultFallbackFolder()
{
    return DataLocation::path() + QStringLiteral("/Secrets");
}

bool LinuxSecretStore::secretServiceAnswers()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon)
        return false;
    // Registered now, or able to be started by the bus on first call; either counts as answering.
    const QDBusReply<bool> running = daemon->isServiceRegistered(secretServiceName);
    if (running.isValid() && running.value())
        return true;
    const QDBusReply<QStringList> startable = daemon->activatableServiceNames();
    return startable.isValid() && startable.value().contains(secretServiceName);
}

FileSecretStore& LinuxSecretStore::fallback()
{
    // m_warned makes the warning appear once per store, however many calls fall back.
    if (!m_warned) {
        m_warned = true;
        qCWarning(lcSecrets,
                  "No Secret Service answers; keeping secrets in %s, readable only by this user",
                  qUtf8Printable(m_files.folder()));
    }
    return m_files;
}

SecretStore::Loaded LinuxSecretStore::load(const QString& account)
{
    if (!secretServiceAnswers())
        return fallback().load(account);

    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(account);
    const JobOutcome outcome = runJob(job, m_timeout);
    if (outcome.error == QKeychain::NoError)
        return Loaded::found(outcome.data);

    // A value kept in a file by an earlier run without a Secret Service still
    // counts; a file that exists but cannot be read makes the store unavailable.
    Loaded fromFile = m_files.load(account);
    if (fromFile.status != Loaded::Status::missing)
        return fromFile;
    if (outcome.error == QKeychain::EntryNotFound)
        return Loaded::missing();
    return Loaded::unavailable(outcome.errorString);
}

SecretStore::Saved LinuxSecretStore::save(const QByteArray& value, const QString& account)
{
    if (!secretServiceAnswers())
        return fallback().save(value, account);

    // The Secret Service replaces an item with the same attributes in place.
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(account);
    job->setBinaryData(value);
    const JobOutcome outcome = runJob(job, m_timeout);
    if (outcome.error == QKeychain::NoError)
        return Saved::success();
    return Saved::failure(outcome.errorString);
}

void LinuxSecretStore::remove(const QString& account)
{
    if (secretServiceAnswers()) {
        auto* job = new QKeychain::DeletePasswordJob(m_service);
        job->setKey(account);
        // The outcome is ignored: the file copy below is removed whether or not the Secret Service
        // held one.
        runJob(job, m_timeout);
    }
    m_files.remove(account);
}

} // namespace vostrel
