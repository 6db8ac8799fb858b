#pragma once

#include <QString>

enum class CertificateKey { Ec, Rsa };

// Writes a fresh self-signed certificate for 127.0.0.1 and its private key as PEM files.
bool writeSelfSignedCertificate(
    const QString& certPath, const QString& keyPath, CertificateKey keyType = CertificateKey::Ec);
