/*
 * Builds deflate-compressed ZIP archives with libzip in two ways. zipArchive opens an archive on
 * an empty, growing buffer source, adds each file as a buffer source, and after zip_close reads
 * the finished bytes back out of that source. zipFiles opens an archive at a path and adds file
 * sources, so the inputs are read only when zip_close writes. On any failure the archive is
 * discarded and the result is empty or false.
 */
#include "zipwriter.h"

#include <QFile>

#include <zip.h>

namespace {

// An open failure and a read error both give an empty result, indistinguishable from an empty
// source.
QByteArray readWholeSource(zip_source_t* src)
{
    QByteArray out;
    if (zip_source_open(src) < 0)
        return out;
    char buf[65536];
    zip_int64_t n = 0;
    while ((n = zip_source_read(src, buf, sizeof buf)) > 0)
        out.append(buf, qsizetype(n));
    zip_source_close(src);
    return n < 0 ? QByteArray() : out;
}

} // namespace

QByteArray zipArchive(const QList<std::pair<QString, QByteArray>>& files)
{
    zip_error_t error;
    zip_error_init(&error);
    // Null data of size 0 makes an empty buffer source that grows as the archive is written into
    // it.
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target)
        return {};
    // Kept alive past zip_close, which writes the archive into it.
    zip_source_keep(target);
    // ZIP_TRUNCATE makes libzip start a new archive instead of parsing the empty buffer as an
    // existing one.
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(target);
        zip_error_fini(&error);
        return {};
    }
    bool ok = true;
    for (const auto& [name, data] : files) {
        // The data outlives zip_close: it belongs to the caller's list.
        zip_source_t* src = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index
            = src ? zip_file_add(archive, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        // zip_file_add takes over the source only on success, so on failure the source is freed
        // here.
        if (index < 0) {
            zip_source_free(src);
            ok = false;
            break;
        }
        // The result is not checked; an entry whose method cannot be set keeps libzip's default.
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    // zip_close reads every buffer source now; if it fails the archive stays open and is discarded
    // instead.
    if (!ok || zip_close(archive) < 0) {
        zip_discard(archive);
        zip_source_free(target);
        zip_error_fini(&error);
        return {};
    }
    const QByteArray out = readWholeSource(target);
    // Drops the reference taken by zip_source_keep, the last one once the archive is closed.
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

bool zipFiles(const QString& archivePath, const QList<std::pair<QString, QString>>& files)
{
    int opened = 0;
    // ZIP_TRUNCATE replaces any archive already at the path.
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &opened);
    if (!archive)
        return false;
    for (const auto& [name, path] : files) {
        // Start 0 and length -1 take the whole file.
        zip_source_t* src = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
        const zip_int64_t index
            = src ? zip_file_add(archive, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(src);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        return false;
    }
    return true;
}
