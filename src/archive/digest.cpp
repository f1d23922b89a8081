/*
 * Computes SHA-256 with OpenSSL's one-shot EVP_Digest and returns the digest as lowercase hex.
 */
#include "archive/digest.h"

#include <openssl/evp.h>

namespace yavlo::archive {

QString sha256Hex(const QByteArray& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // If OpenSSL reports failure, the result is an empty string rather than a partial digest.
    if (EVP_Digest(bytes.constData(), static_cast<std::size_t>(bytes.size()), digest, &length,
                   EVP_sha256(), nullptr) != 1)
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
}

} // namespace yavlo::archive
