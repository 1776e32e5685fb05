#include "platform/FileSnapshot.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vostrel {

namespace {

// The most one system call moves at a time.
constexpr qint64 chunkSize = qint64(1) << 30;

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// How much to ask for next: up to one byte beyond the bound, so that a file
// that holds more than the bound is noticed.
qint64 nextChunk(qint64 total, qint64 maxSize)
{
    if (maxSize == FileSnapshot::unbounded)
        return chunkSize;
    return std::min(chunkSize, maxSize - total + 1);
}

} // namespace

FileSnapshot FileSnapshot::take(const QString& path, qint64 maxSize)
{
    FileSnapshot snapshot;
    const auto failed = [&snapshot](Status status, QString error) {
        snapshot.release();
        snapshot.m_status = status;
        snapshot.m_error = std::move(error);
    };
    const QString tooLarge = QStringLiteral("the file holds more than %1 bytes").arg(maxSize);

    const Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) {
        failed(Status::unreadable, systemError(errno));
        return snapshot;
    }
    struct stat info = {};
    if (::fstat(file.get(), &info) != 0) {
        failed(Status::unreadable, systemError(errno));
        return snapshot;
    }
    if (S_ISDIR(info.st_mode)) {
        failed(Status::unreadable, systemError(EISDIR));
        return snapshot;
    }
    if (S_ISREG(info.st_mode) && info.st_size > maxSize) {
        failed(Status::tooLarge, tooLarge);
        return snapshot;
    }

    // A regular file is copied by the kernel into a memory file of our own,
    // sealed so that nobody can shrink it, and mapped from there: as fast as
    // mapping the file itself, without its pages vanishing under us.
    if (S_ISREG(info.st_mode)) {
        const Descriptor memory(
            ::memfd_create("vostrel-snapshot", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        qint64 total = 0;
        bool copied = memory.isOpen();
        while (copied) {
            const ssize_t n =
                ::sendfile(memory.get(), file.get(), nullptr, size_t(nextChunk(total, maxSize)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // A file system that cannot hand its pages over this way is
                // read the ordinary way below, from where it stands.
                if (total == 0 && (errno == EINVAL || errno == ENOSYS))
                    copied = false;
                else
                    failed(Status::unreadable, systemError(errno));
                break;
            }
            if (n == 0)
                break;
            total += n;
            if (total > maxSize) {
                failed(Status::tooLarge, tooLarge);
                return snapshot;
            }
        }
        if (snapshot.m_error.isEmpty() && copied) {
            ::fcntl(memory.get(), F_ADD_SEALS,
                    F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
            if (total > 0) {
                // Populated at once: one call instead of a fault per page as
                // the reader walks through it.
                void* mapping = ::mmap(nullptr, size_t(total), PROT_READ,
                                       MAP_PRIVATE | MAP_POPULATE, memory.get(), 0);
                if (mapping == MAP_FAILED) {
                    failed(Status::unreadable, systemError(errno));
                    return snapshot;
                }
                snapshot.m_mapping = mapping;
                snapshot.m_mappingSize = total;
                snapshot.m_data = static_cast<const char*>(mapping);
                snapshot.m_size = total;
            }
            snapshot.m_status = Status::read;
            return snapshot;
        }
        if (!snapshot.m_error.isEmpty())
            return snapshot;
    }

    // Pipes, devices and file systems the copy above cannot serve.
    QByteArray bytes;
    for (;;) {
        const qint64 want = nextChunk(bytes.size(), maxSize);
        const qsizetype start = bytes.size();
        bytes.resize(start + qsizetype(std::min<qint64>(want, 1 << 20)));
        const ssize_t n = ::read(file.get(), bytes.data() + start, size_t(bytes.size() - start));
        if (n < 0 && errno == EINTR) {
            bytes.resize(start);
            continue;
        }
        if (n < 0) {
            failed(Status::unreadable, systemError(errno));
            return snapshot;
        }
        bytes.resize(start + n);
        if (n == 0)
            break;
        if (bytes.size() > maxSize) {
            failed(Status::tooLarge, tooLarge);
            return snapshot;
        }
    }
    snapshot.m_owned = std::move(bytes);
    snapshot.m_data = snapshot.m_owned.constData();
    snapshot.m_size = snapshot.m_owned.size();
    snapshot.m_status = Status::read;
    return snapshot;
}

FileSnapshot::FileSnapshot(FileSnapshot&& other) noexcept
{
    *this = std::move(other);
}

FileSnapshot& FileSnapshot::operator=(FileSnapshot&& other) noexcept
{
    if (this == &other)
        return *this;
    release();
    m_status = other.m_status;
    m_error = std::move(other.m_error);
    m_owned = std::move(other.m_owned);
    m_mapping = std::exchange(other.m_mapping, nullptr);
    m_mappingSize = std::exchange(other.m_mappingSize, 0);
    m_size = std::exchange(other.m_size, 0);
    m_data = m_mapping ? static_cast<const char*>(m_mapping) : m_owned.constData();
    other.m_data = nullptr;
    other.m_status = Status::unreadable;
    return *this;
}

FileSnapshot::~FileSnapshot()
{
    release();
}

void FileSnapshot::release()
{
    if (m_mapping)
        ::munmap(m_mapping, size_t(m_mappingSize));
    m_mapping = nullptr;
    m_mappingSize = 0;
    m_owned.clear();
    m_data = nullptr;
    m_size = 0;
}

} // namespace vostrel
