#pragma once

#include "reply.h"

#include <QtGlobal>

#include <atomic>

namespace lumora {

// Bounds the memory that reply bodies hold while their clients take them, across every
// connection of the server: a client that reads slowly, or not at all, keeps its reply's
// bytes for as long as the write deadline allows.
class ReplyMemory {
public:
    // The room a reply's body holds; given back when the charge is dropped.
    class Charge {
    public:
        Charge() = default;
        Charge(Charge&& other) noexcept;
        Charge& operator=(Charge&& other) noexcept;
        Charge(const Charge&) = delete;
        Charge& operator=(const Charge&) = delete;
        ~Charge();

    private:
        friend class ReplyMemory;
        Charge(ReplyMemory* memory, qint64 bytes);
        void release();

        ReplyMemory* m_memory = nullptr;
        qint64 m_bytes = 0;
    };

    explicit ReplyMemory(qint64 budgetBytes);

    // Keeps reply's body in memory, charged, while the bodies kept by all connections stay
    // within the budget; a body that does not fit moves to a temporary file, sent from there
    // one piece at a time. Small bodies are kept uncharged: each connection holds one reply
    // at most. A body that can neither be kept nor moved becomes a 503.
    Charge keep(Reply* reply);

    qint64 heldBytes() const { return m_held.load(); }

private:
    std::atomic<qint64> m_held { 0 };
    const qint64 m_budget;
};

} // namespace lumora
