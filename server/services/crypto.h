#pragma once

#include <QByteArray>
#include <QString>

namespace lumora {

// Randomness, password hashing and signatures, all from libsodium.

QByteArray randomBytes(int count);
// Identifiers of diagrams, files and users: 128 random bits as 32 lower-case hex digits.
QString randomId();
// A bearer token: 32 random bytes, base64url without padding.
QString newToken();
// Tokens are kept only as this hash, so a copy of the database signs no one in.
QString tokenHash(const QString& token);

// Argon2id in libsodium's self-describing string form; empty when hashing failed.
QString hashPassword(const QString& password);
bool verifyPassword(const QString& hash, const QString& password);

// Keyed MAC (HMAC-SHA-512-256) of a message, as hex; the key must be 32 bytes.
QString signMessage(const QByteArray& key, const QByteArray& message);
bool verifySignature(const QByteArray& key, const QByteArray& message, const QString& signature);

} // namespace lumora
