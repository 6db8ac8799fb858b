#pragma once

#include <QString>

#include <boost/asio/ssl/context.hpp>

#include <memory>

namespace lumora {

// The server's TLS settings: TLS 1.3, and TLS 1.2 only with forward-secret (ECDHE) key
// exchange and authenticated (AEAD) ciphers. Null with a sentence in error when the
// certificate chain or its key cannot be loaded or do not belong together.
std::unique_ptr<boost::asio::ssl::context> makeTlsContext(
    const QString& certificateFile, const QString& keyFile, QString* error);

} // namespace lumora
