#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

typedef struct zip zip_t;

// Reads entries of a ZIP archive held in memory, within limits that keep a crafted
// archive (a zip bomb, millions of entries) from exhausting the process.
class ZipReader {
public:
    static constexpr qint64 kMaxEntries = 10000;
    static constexpr qint64 kMaxEntryBytes = 32 * 1024 * 1024;
    static constexpr qint64 kMaxTotalBytes = 128 * 1024 * 1024;
    static constexpr qint64 kMaxRatio = 200; // uncompressed per compressed byte, for large entries

    enum class Status { Ok, Missing, Broken };

    explicit ZipReader(const QByteArray& data);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // False when the data is not a ZIP archive or has too many entries; error says which.
    bool open(QString* error);
    // Whether open() found a ZIP archive at all (it may still have refused it).
    bool isZip() const { return m_zip != nullptr; }
    bool contains(const QString& name) const;
    // Missing: no such entry. Broken: corrupt or over a limit, with the reason in error.
    Status read(const QString& name, QByteArray* out, QString* error);

private:
    QString entryName(const QString& name) const;

    QByteArray m_data;
    zip_t* m_zip = nullptr;
    QHash<QString, quint64> m_index;
    QHash<QString, QString> m_caseFolded; // part names are case-insensitive in OPC
    qint64 m_totalRead = 0;
};
