#include "filebody.h"

namespace lumora {

namespace {

// Large enough that a download is a few hundred socket writes per hundred MiB, small enough
// that thousands of them at once stay within a few hundred MiB.
constexpr qint64 kPieceBytes = 256 * 1024;

} // namespace

FileBody::FileBody(const QString& path)
    : m_file(path)
{ }

std::shared_ptr<FileBody> FileBody::take(const QString& path)
{
    std::shared_ptr<FileBody> body(new FileBody(path));
    if (!body->m_file.open(QIODevice::ReadOnly))
        return nullptr;
    body->m_size = body->m_file.size();
    // The open file stays readable without its name.
    QFile::remove(path);
    return body;
}

bool FileBody::readNext(QByteArray* piece)
{
    *piece = m_file.read(kPieceBytes);
    return !piece->isEmpty();
}

} // namespace lumora
