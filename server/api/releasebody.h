#pragma once

#include "reply.h"
#include "store.h"

namespace lumora {

// A release's file as a reply body, read from the store one chunk at a time.
class ReleaseBody : public StreamedBody {
public:
    ReleaseBody(Store& store, const Release& release);

    qint64 size() const override { return m_release.size; }
    bool readNext(QByteArray* piece) override;

private:
    Store& m_store;
    const Release m_release;
    int m_nextChunk = 0;
    qint64 m_sent = 0;
};

} // namespace lumora
