/*
 * Wraps libsodium for random bytes, identifiers and tokens, SHA-256 token hashes, Argon2id
 * password hashes and keyed MACs. Every function apart from tokenHash depends on sodiumReady,
 * either directly or through randomBytes. sodiumReady runs sodium_init once per process and caches
 * whether it worked. When it did not, these functions return an empty string, empty bytes or false
 * instead of calling the library.
 */
#include "crypto.h"

#include <sodium.h>

namespace lumora {

namespace {

bool sodiumReady()
{
    // The static initialiser runs sodium_init only once, even with threads; 0 (first call) and 1
    // (already initialised) both count as ready, and -1 does not.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // When libsodium cannot start, the result is empty rather than uninitialised memory, so
    // randomId and newToken return empty strings.
    if (sodiumReady())
        randombytes_buf(bytes.data(), size_t(count));
    else
        bytes.clear();
    return bytes;
}

QString randomId()
{
    return QString::fromLatin1(randomBytes(16).toHex());
}

QString newToken()
{
    // 32 bytes in base64url without padding give 43 characters.
    return QString::fromLatin1(
        randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString tokenHash(const QString& token)
{
    const QByteArray bytes = token.toUtf8();
    // SHA-256 gives 32 bytes, so the hash is 64 hex digits.
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.constData()),
        static_cast<unsigned long long>(bytes.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

QString hashPassword(const QString& password)
{
    if (!sodiumReady())
        return {};
    const QByteArray bytes = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    // crypto_pwhash_str writes a NUL-terminated ASCII string, so fromLatin1 reads it up to the
    // terminator.
    return QString::fromLatin1(hash);
}

bool verifyPassword(const QString& hash, const QString& password)
{
    if (!sodiumReady())
        return false;
    const QByteArray stored = hash.toLatin1();
    const QByteArray bytes = password.toUtf8();
    // The stored string names its own parameters, so a hash made with other limits still verifies.
    return crypto_pwhash_str_verify(
               stored.constData(), bytes.constData(), static_cast<unsigned long long>(bytes.size()))
        == 0;
}

QString signMessage(const QByteArray& key, const QByteArray& message)
{
    if (!sodiumReady() || key.size() != crypto_auth_KEYBYTES)
        return {};
    unsigned char mac[crypto_auth_BYTES];
    crypto_auth(mac, reinterpret_cast<const unsigned char*>(message.constData()),
        static_cast<unsigned long long>(message.size()),
        reinterpret_cast<const unsigned char*>(key.constData()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(mac), sizeof mac).toHex());
}

bool verifySignature(const QByteArray& key, const QByteArray& message, const QString& signature)
{
    if (!sodiumReady() || key.size() != crypto_auth_KEYBYTES)
        return false;
    // A signature whose hex does not decode to exactly crypto_auth_BYTES bytes is refused before
    // any comparison.
    const QByteArray mac = QByteArray::fromHex(signature.toLatin1());
    if (mac.size() != crypto_auth_BYTES)
        return false;
    return crypto_auth_verify(reinterpret_cast<const unsigned char*>(mac.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()),
               static_cast<unsigned long long>(message.size()),
               reinterpret_cast<const unsigned char*>(key.constData()))
        == 0;
}

} // namespace lumora
