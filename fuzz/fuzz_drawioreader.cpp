// libFuzzer target for the draw.io reader. The first byte picks how the rest is read: as a
// whole file, or as the model of a compressed page (deflated and wrapped here, so that
// mutations reach the page code behind the unpacking instead of dying in base64 or inflate).
#include "drawioreader.h"

#include <QByteArray>
#include <QUrl>

#include <zlib.h>

namespace {

QByteArray compressedPage(const QByteArray& model)
{
    const QByteArray encoded = QUrl::toPercentEncoding(QString::fromUtf8(model));
    QByteArray out(qsizetype(compressBound(uLong(encoded.size()))) + 64, '\0');
    z_stream z {};
    deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(encoded.constData()));
    z.avail_in = uInt(encoded.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return "<mxfile><diagram name=\"P\">" + out.toBase64() + "</diagram></mxfile>";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest = QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QByteArray file = data[0] & 1 ? compressedPage(rest) : rest;
    // Smaller bounds than the service's, so that runs stay fast; the checks are the same.
    DrawioLimits limits;
    limits.maxInflatedBytes = 4 * 1024 * 1024;
    limits.maxCells = 5000;
    const DrawioReadResult r = readDrawio(file, limits);
    // Every answer is a success with pages or a failure with a reason, nothing in between.
    if (r.ok() == r.detail.isEmpty() && (r.ok() || r.pages.isEmpty()))
        return 0;
    __builtin_trap();
}
