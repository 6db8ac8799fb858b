#include "releasebody.h"

#include <cstdio>

namespace lumora {

ReleaseBody::ReleaseBody(Store& store, const Release& release)
    : m_store(store)
    , m_release(release)
{ }

bool ReleaseBody::readNext(QByteArray* piece)
{
    const Stored<QByteArray> chunk = m_store.releaseChunk(m_release.app, m_release.version, m_nextChunk);
    // The size went out in the header already: chunks that do not add up to it (a damaged
    // database) must not reach the client as a complete file.
    if (!chunk.ok() || chunk.value.isEmpty() || m_sent + chunk.value.size() > m_release.size) {
        std::fprintf(stderr, "releases: chunk %d of %s %s could not be read\n", m_nextChunk,
            qPrintable(m_release.app), qPrintable(m_release.version));
        return false;
    }
    ++m_nextChunk;
    m_sent += chunk.value.size();
    *piece = chunk.value;
    return true;
}

} // namespace lumora
