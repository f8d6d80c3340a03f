#include "platform/archive/Archive.h"

#include "platform/core/FileDescriptor.h"

#include <QDirIterator>
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sollerin {
namespace {

constexpr std::size_t blockBytes = 1 << 16;

using Archive = std::unique_ptr<archive, int (*)(archive*)>;
using EntryVisitor = std::function<bool(archive*, archive_entry*)>;
using BlockVisitor = std::function<bool(QByteArrayView)>;

// True when the archive has entries, `visit` accepted each, and it ended soundly.
bool forEachEntry(const QString& path, int (*supportFormat)(archive*), const EntryVisitor& visit)
{
    const Archive reader(archive_read_new(), archive_read_free);
    supportFormat(reader.get());
    archive_read_support_filter_gzip(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(path), blockBytes) != ARCHIVE_OK)
        return false;

    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        if (!visit(reader.get(), entry))
            return false;
    }
    return status == ARCHIVE_EOF && entry;
}

bool forEachBlock(archive* reader, const Deadline& deadline, const BlockVisitor& visit)
{
    char block[blockBytes];
    while (!deadline.hasPassed()) {
        const la_ssize_t count = archive_read_data(reader, block, sizeof block);
        if (count <= 0 || !visit({block, count}))
            return count == 0;
    }
    return false;
}

bool staysInside(const QString& path)
{
    return !path.isEmpty() && !path.startsWith('/') && !path.split('/').contains("..");
}

bool addToZip(archive* writer, const QFileInfo& source, const QString& name, const Deadline& deadline)
{
    const FileDescriptor file(open(QFile::encodeName(source.filePath()), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (fstat(file.get(), &status) != 0)
        return false;
    const std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_copy_stat(entry.get(), &status);
    archive_entry_copy_pathname(entry.get(), QFile::encodeName(name));
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK)
        return false;

    for (off_t left = S_ISREG(status.st_mode) ? status.st_size : 0; left > 0;) {
        const QByteArray block = readSome(file.get(), blockBytes).value_or(QByteArray());
        if (block.isEmpty() || deadline.hasPassed() ||
            archive_write_data(writer, block.data(), block.size()) != block.size())
            return false;
        left -= block.size();
    }
    return true;
}

} // namespace

bool extractPackage(const QString& package, const QString& folder, qint64 maxBytes, const Deadline& deadline)
{
    return forEachEntry(package, archive_read_support_format_tar, [&](archive* reader, archive_entry* entry) {
        const QString name = QFile::decodeName(archive_entry_pathname(entry));
        if (!staysInside(name) || archive_entry_hardlink(entry) || deadline.hasPassed())
            return false;
        const QString path = folder + '/' + name;
        if (archive_entry_filetype(entry) == AE_IFDIR)
            return QDir().mkpath(path);
        if (archive_entry_filetype(entry) != AE_IFREG || !QDir().mkpath(QFileInfo(path).path()))
            return false;

        const mode_t mode = (archive_entry_perm(entry) & S_IXUSR) != 0 ? 0755 : 0644;
        const FileDescriptor file(open(QFile::encodeName(path), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        return file && forEachBlock(reader, deadline, [&](QByteArrayView block) {
                   return (maxBytes -= block.size()) >= 0 && writeAll(file.get(), block);
               });
    });
}

bool writeZip(const QString& folder, const QString& zip, const Deadline& deadline)
{
    const FileDescriptor file(open(QFile::encodeName(zip), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    const Archive writer(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(writer.get());
    archive_write_set_bytes_in_last_block(writer.get(), 1);
    if (!file || archive_write_open_fd(writer.get(), file.get()) != ARCHIVE_OK)
        return false;

    const QDir parent = QFileInfo(folder).dir();
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo source = entries.nextFileInfo();
        if (!addToZip(writer.get(), source, parent.relativeFilePath(source.filePath()), deadline))
            return false;
    }
    return archive_write_close(writer.get()) == ARCHIVE_OK && fsync(file.get()) == 0;
}

bool testZip(const QString& zip, const Deadline& deadline)
{
    return forEachEntry(zip, archive_read_support_format_zip_seekable, [&](archive* reader, archive_entry*) {
        return forEachBlock(reader, deadline, [](QByteArrayView) { return true; });
    });
}

} // namespace sollerin
