/*
 * Builds the server's TLS context in two stages, protocol and cipher policy first and then the
 * certificate chain and key, and stops at the first stage that fails. On failure it returns null
 * and writes one sentence to error, so error must not be null. On success the caller owns the
 * context.
 */
#include "tlscontext.h"

#include <openssl/ssl.h>

namespace lumora {

namespace {

// TLS 1.2 suites; TLS 1.3 has only AEAD suites with forward secrecy and keeps OpenSSL's.
constexpr const char* kTls12Ciphers = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                      "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                      "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

} // namespace

std::unique_ptr<boost::asio::ssl::context> makeTlsContext(
    const QString& certificateFile, const QString& keyFile, QString* error)
{
    namespace ssl = boost::asio::ssl;
    auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
    SSL_CTX* native = context->native_handle();
    boost::system::error_code failed;
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3
            | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use
            | SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION,
        failed);
    // The cipher list governs TLS 1.2 only, and TLS 1.3 suites are left alone. A set_options
    // failure also ends here, because failed is tested first.
    const bool configured = !failed && SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) == 1
        && SSL_CTX_set_cipher_list(native, kTls12Ciphers) == 1;
    if (!configured) {
        *error = QStringLiteral("The TLS library does not offer the protocol versions and ciphers required.");
        return nullptr;
    }
    context->use_certificate_chain_file(certificateFile.toStdString(), failed);
    if (!failed)
        context->use_private_key_file(keyFile.toStdString(), ssl::context::pem, failed);
    // SSL_CTX_check_private_key catches a certificate and key that each load but do not belong
    // together.
    if (failed || SSL_CTX_check_private_key(native) != 1) {
        *error = QStringLiteral("Cannot load the TLS certificate %1 or its key %2.")
                     .arg(certificateFile, keyFile);
        return nullptr;
    }
    return context;
}

} // namespace lumora
