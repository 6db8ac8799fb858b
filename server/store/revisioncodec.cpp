#include "revisioncodec.h"

#include <zstd.h>

#include <memory>

namespace lumora {

namespace {

// Snapshots are written seldom and read often, so they may take longer to make; deltas are
// written on every save.
constexpr int kSnapshotLevel = 9;
constexpr int kDeltaLevel = 3;
// The largest window a frame may use; 128 MiB covers a previous document and a new one of
// the largest bodies the service accepts.
constexpr int kMaxWindowLog = 27;
constexpr int kMinWindowLog = 10;
// A document that claims to be larger than this is damaged, not a diagram.
constexpr unsigned long long kMaxDocumentBytes = 1ULL << 31;

struct ContextFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// One context per thread: making one costs more than a small delta.
ZSTD_CCtx* compressor()
{
    thread_local std::unique_ptr<ZSTD_CCtx, ContextFree> context(ZSTD_createCCtx());
    return context.get();
}

ZSTD_DCtx* decompressor()
{
    thread_local std::unique_ptr<ZSTD_DCtx, ContextFree> context(ZSTD_createDCtx());
    return context.get();
}

int windowLogFor(qsizetype bytes)
{
    int log = kMinWindowLog;
    while (log < kMaxWindowLog && (qsizetype(1) << log) < bytes)
        ++log;
    return log;
}

QByteArray compress(const QByteArray& document, const QByteArray* prefix, int level)
{
    ZSTD_CCtx* context = compressor();
    ZSTD_CCtx_reset(context, ZSTD_reset_session_and_parameters);
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
    if (prefix) {
        // Matches reach back into the previous document only as far as the window does.
        ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLogFor(prefix->size() + document.size()));
        ZSTD_CCtx_refPrefix(context, prefix->constData(), size_t(prefix->size()));
    }
    QByteArray out(qsizetype(ZSTD_compressBound(size_t(document.size()))), Qt::Uninitialized);
    const size_t written = ZSTD_compress2(
        context, out.data(), size_t(out.size()), document.constData(), size_t(document.size()));
    if (ZSTD_isError(written))
        return {};
    out.truncate(qsizetype(written));
    return out;
}

} // namespace

namespace RevisionCodec {

QByteArray snapshot(const QByteArray& document)
{
    return compress(document, nullptr, kSnapshotLevel);
}

QByteArray delta(const QByteArray& document, const QByteArray& previous)
{
    return compress(document, &previous, kDeltaLevel);
}

bool decode(
    RevisionEncoding encoding, const QByteArray& content, const QByteArray& previous, QByteArray* document)
{
    if (encoding == RevisionEncoding::Plain) {
        *document = content;
        return true;
    }
    const unsigned long long size = ZSTD_getFrameContentSize(content.constData(), size_t(content.size()));
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > kMaxDocumentBytes)
        return false;
    ZSTD_DCtx* context = decompressor();
    ZSTD_DCtx_reset(context, ZSTD_reset_session_and_parameters);
    ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, kMaxWindowLog);
    if (encoding == RevisionEncoding::Delta)
        ZSTD_DCtx_refPrefix(context, previous.constData(), size_t(previous.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    const size_t read = ZSTD_decompressDCtx(
        context, out.data(), size_t(out.size()), content.constData(), size_t(content.size()));
    if (ZSTD_isError(read) || read != size)
        return false;
    *document = out;
    return true;
}

} // namespace RevisionCodec

} // namespace lumora
