#include "tlscertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Parses the extension from OpenSSL's config-string form with the certificate as both issuer and
// subject; X509_add_ext keeps its own copy, so the local one is always freed, and a value that
// does not parse gives false.
bool addExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    const bool ok = extension && X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return ok;
}

// The PEM writers return 1 on success, and the fclose result is checked as well, so a write that
// fails only on flush still counts as a failure.
bool writePem(const QString& path, const std::function<int(FILE*)>& write)
{
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
    if (!file)
        return false;
    const bool ok = write(file) == 1;
    return std::fclose(file) == 0 && ok;
}

} // namespace

bool writeSelfSignedCertificate(const QString& certPath, const QString& keyPath, CertificateKey keyType)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        keyType == CertificateKey::Rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert)
        return false;
    // Version value 2 is X.509 v3, which the extensions need; validity runs from a minute ago, to
    // allow for clock skew, to 24 hours ahead.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    if (!addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1")
        || !addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE")
        || X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        return false;
    return writePem(certPath, [&](FILE* f) { return PEM_write_X509(f, cert.get()); })
        && writePem(keyPath, [&](FILE* f) {
               return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
           });
}
