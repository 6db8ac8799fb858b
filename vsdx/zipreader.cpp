/*
 * Opens a ZIP archive held in memory through libzip and reads its entries whole, within limits on
 * entry count, entry size, total size and compression ratio. open() must succeed first: it indexes
 * every entry name both exactly and lower-cased, so contains() and read() can look names up either
 * way. read() checks the sizes the header declares, then counts the real bytes again chunk by
 * chunk while decompressing. m_totalRead grows with each successful read, so the total cap applies
 * across every read of one reader.
 */
#include "zipreader.h"

#include <zip.h>

ZipReader::ZipReader(const QByteArray& data)
    : m_data(data)
{ }

ZipReader::~ZipReader()
{
    // m_zip is set only when zip_open_from_source succeeded; discarding the archive also releases
    // the source it took over.
    if (m_zip)
        zip_discard(m_zip);
}

bool ZipReader::open(QString* error)
{
    // Every .vsdx starts with a local file header; libzip would take empty input for an
    // empty archive.
    if (!m_data.startsWith("PK")) {
        *error = QStringLiteral("The file is not a .vsdx drawing: it is not a ZIP package.");
        return false;
    }
    zip_error_t ze;
    zip_error_init(&ze);
    // With no free flag the buffer source reads m_data's bytes in place, and the member keeps them
    // alive for as long as m_zip is open.
    zip_source_t* src = zip_source_buffer_create(m_data.constData(), zip_uint64_t(m_data.size()), 0, &ze);
    if (src)
        m_zip = zip_open_from_source(src, ZIP_RDONLY, &ze);
    // A source that failed to open as an archive still belongs to this code and is freed here.
    if (src && !m_zip)
        zip_source_free(src);
    zip_error_fini(&ze);
    if (!m_zip) {
        *error = QStringLiteral("The file is not a .vsdx drawing: it is not a ZIP package.");
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    // m_zip stays set on this refusal, so isZip() still reports a ZIP archive.
    if (count < 0 || count > kMaxEntries) {
        *error = QStringLiteral("The package has %1 entries; at most %2 are accepted.")
                     .arg(count)
                     .arg(kMaxEntries);
        return false;
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        // Entries whose name libzip cannot return are not indexed and so cannot be read.
        const char* raw = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        m_index.insert(name, quint64(i));
        // Names differing only in case collapse to the later entry in the folded map; exact
        // lookups still reach each.
        m_caseFolded.insert(name.toLower(), name);
    }
    return true;
}

QString ZipReader::entryName(const QString& name) const
{
    if (m_index.contains(name))
        return name;
    return m_caseFolded.value(name.toLower());
}

bool ZipReader::contains(const QString& name) const
{
    return !entryName(name).isEmpty();
}

ZipReader::Status ZipReader::read(const QString& name, QByteArray* out, QString* error)
{
    const QString entry = entryName(name);
    if (entry.isEmpty())
        return Status::Missing;
    // Before a successful open() both maps are empty, so every read reports Missing.
    const quint64 index = m_index.value(entry);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, index, 0, &st) < 0) {
        *error = QStringLiteral("The package entry %1 cannot be read.").arg(entry);
        return Status::Broken;
    }
    // The sizes in the header are checked first and the real output again while reading,
    // since a crafted header may lie.
    const qint64 declared
        = (st.valid & ZIP_STAT_SIZE) ? qint64(std::min<zip_uint64_t>(st.size, INT64_MAX)) : 0;
    const qint64 compressed
        = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(std::min<zip_uint64_t>(st.comp_size, INT64_MAX)) : 0;
    const auto overLimit = [&](qint64 size) {
        if (size > kMaxEntryBytes)
            return QStringLiteral("The package entry %1 is larger than %2 MiB uncompressed.")
                .arg(entry)
                .arg(kMaxEntryBytes >> 20);
        if (m_totalRead + size > kMaxTotalBytes)
            return QStringLiteral("The package unpacks to more than %1 MiB.").arg(kMaxTotalBytes >> 20);
        // Only entries over 1 MiB are ratio-checked, and a compressed size of 0 counts as 1.
        // Example: 2 MiB from 8 KiB compressed gives 2097152 > 200 × 8192 = 1638400, so it is
        // refused.
        if (size > (1 << 20) && size > kMaxRatio * std::max<qint64>(compressed, 1))
            return QStringLiteral("The package entry %1 is compressed more than %2:1, as in a zip bomb.")
                .arg(entry)
                .arg(kMaxRatio);
        return QString();
    };
    if (QString why = overLimit(declared); !why.isEmpty()) {
        *error = why;
        return Status::Broken;
    }
    zip_file_t* file = zip_fopen_index(m_zip, index, 0);
    if (!file) {
        *error
            = QStringLiteral("The package entry %1 cannot be opened (encrypted or unsupported compression).")
                  .arg(entry);
        return Status::Broken;
    }
    QByteArray data;
    char buf[65536];
    zip_int64_t n = 0;
    while ((n = zip_fread(file, buf, sizeof buf)) > 0) {
        data.append(buf, qsizetype(n));
        // Checked after each chunk of up to 64 KiB, so memory held passes a limit by at most one
        // chunk before the refusal.
        if (QString why = overLimit(data.size()); !why.isEmpty()) {
            zip_fclose(file);
            *error = why;
            return Status::Broken;
        }
    }
    zip_fclose(file);
    if (n < 0) {
        *error = QStringLiteral("The package entry %1 is damaged.").arg(entry);
        return Status::Broken;
    }
    // Refused or damaged entries add nothing to the running total.
    m_totalRead += data.size();
    *out = data;
    return Status::Ok;
}
