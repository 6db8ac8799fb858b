/*
 * Counts large reply bodies against one byte budget shared by every connection. keep reserves a
 * body's size with a compare-and-swap loop and hands back a Charge that subtracts it when
 * destroyed; a body that does not fit is written to a temporary file and sent as a streamed body.
 * Charges move but never copy, so each charged byte is given back once.
 */
#include "replymemory.h"

#include "filebody.h"

#include <QDir>
#include <QTemporaryFile>

#include <cstdio>

namespace lumora {

namespace {

// A body this small costs less to keep than to count.
constexpr qint64 kUncharged = 64 * 1024;

} // namespace

ReplyMemory::Charge::Charge(ReplyMemory* memory, qint64 bytes)
    : m_memory(memory)
    , m_bytes(bytes)
{ }

ReplyMemory::Charge::Charge(Charge&& other) noexcept
    : m_memory(other.m_memory)
    , m_bytes(other.m_bytes)
{
    // A moved-from charge gives nothing back, or the same bytes would be subtracted twice.
    other.m_memory = nullptr;
}

ReplyMemory::Charge& ReplyMemory::Charge::operator=(Charge&& other) noexcept
{
    if (this != &other) {
        // The charge this one held is given back before it takes over the other's.
        release();
        m_memory = other.m_memory;
        m_bytes = other.m_bytes;
        other.m_memory = nullptr;
    }
    return *this;
}

ReplyMemory::Charge::~Charge()
{
    release();
}

void ReplyMemory::Charge::release()
{
    if (m_memory)
        m_memory->m_held -= m_bytes;
    m_memory = nullptr;
}

ReplyMemory::ReplyMemory(qint64 budgetBytes)
    : m_budget(budgetBytes)
{ }

ReplyMemory::Charge ReplyMemory::keep(Reply* reply)
{
    const qint64 bytes = reply->body.size();
    if (reply->streamedBody || bytes <= kUncharged)
        return {};
    // On failure compare_exchange_weak reloads held, so the loop retries against the current
    // total; with a budget of 256 MiB and 250 MiB held, a 10 MiB body no longer fits and goes to a
    // file.
    qint64 held = m_held.load();
    while (held + bytes <= m_budget) {
        if (m_held.compare_exchange_weak(held, held + bytes))
            return Charge(this, bytes);
    }
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/lumora-reply-XXXXXX"));
    std::shared_ptr<FileBody> body;
    if (file.open() && file.write(reply->body) == bytes && file.flush())
        body = FileBody::take(file.fileName());
    if (!body) {
        std::fprintf(stderr, "lumora-server: a reply of %lld bytes could not be put in %s\n",
            static_cast<long long>(bytes), qPrintable(QDir::tempPath()));
        *reply = errorReply(503, QStringLiteral("The service is busy right now. Please try again shortly."));
        reply->headers.emplace_back("Retry-After", "5");
        return {};
    }
    // The file now holds the body, so the empty Charge returned leaves the budget untouched.
    reply->body.clear();
    reply->streamedBody = std::move(body);
    return {};
}

} // namespace lumora
