/*
 * Builds and checks the statements carried in trusted comments and the two Ed25519 signatures of a
 * minisign signature file. Content hashes a file's bytes once with BLAKE2b and SHA-256.
 * makeSignature signs the BLAKE2b digest, then the signature followed by the trusted comment.
 * matchSignature verifies those two in reverse order, reporting an altered comment before looking
 * at the content. readStatement accepts either minisign's own timestamp comment or the signer,
 * meaning, time and sha256 form that statementText writes.
 */
#include "signing/signature.h"

#include <sodium.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace yavlo::signing {

namespace {

bool isDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool isHex64(std::string_view s) {
    // Lower-case only, as hexText writes, so a hash has one spelling in a statement.
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool isUtcTime(std::string_view t) {
    // YYYY-MM-DDTHH:MM:SSZ
    static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
    if (t.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != shape[i]) return false;
    return true;
}

// minisign's "timestamp:SECONDS\tfile:NAME[\thashed]".
std::optional<Statement> readMinisignStatement(std::string_view comment) {
    constexpr std::string_view stamp = "timestamp:", file = "\tfile:";
    if (comment.substr(0, stamp.size()) != stamp) return std::nullopt;
    const std::size_t fileAt = comment.find(file);
    // fileAt may be npos here; substr clamps the length and the npos test below refuses the
    // comment.
    const std::string_view seconds = comment.substr(stamp.size(), fileAt - stamp.size());
    // At most 12 digits keeps stoll far from overflow; "timestamp:60\tfile:a.txt\thashed" gives 60
    // seconds and file name a.txt.
    if (fileAt == std::string_view::npos || !isDigits(seconds) || seconds.size() > 12)
        return std::nullopt;
    std::string_view name = comment.substr(fileAt + file.size());
    // Only one trailing "\thashed" is removed; other tabs stay in the name.
    if (name.size() >= 7 && name.substr(name.size() - 7) == "\thashed") name.remove_suffix(7);
    Statement s;
    s.time = utcTimeText(static_cast<std::time_t>(std::stoll(std::string(seconds))));
    s.fileName = std::string(name);
    return s;
}

} // namespace

bool isValidMeaning(std::string_view word) {
    // ASCII letters, digits and hyphen, 1 to 40 of them, so a meaning fits in a file name and
    // never holds a space or "=" that would split statement fields.
    if (word.empty() || word.size() > 40) return false;
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-'))
            return false;
    return true;
}

std::string utcTimeText(std::chrono::system_clock::time_point moment) {
    return utcTimeText(std::chrono::system_clock::to_time_t(moment));
}

std::string utcTimeText(std::time_t t) {
    std::tm utc{};
    // gmtime_r is the POSIX reentrant form, filling utc without shared static storage.
    gmtime_r(&t, &utc);
    char text[40];
    // This format gives 20 characters, well inside the buffer.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string statementText(const Statement& s) {
    // The field order here is the one readStatement requires.
    return "signer=" + s.signer + " meaning=" + s.meaning + " time=" + s.time +
           " sha256=" + s.sha256;
}

std::optional<Statement> readStatement(std::string_view comment) {
    // A minisign comment is tried first; it starts with "timestamp:", so it cannot also be read as
    // this form.
    if (auto s = readMinisignStatement(comment)) return s;
    // Fields in this order; the name may hold spaces but never "=", so the next field starts
    // at the next " word=".
    constexpr std::string_view fields[] = {"signer=", " meaning=", " time=", " sha256="};
    std::string_view values[4];
    std::size_t pos = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (comment.substr(pos, fields[i].size()) != fields[i]) return std::nullopt;
        pos += fields[i].size();
        // Each value ends where the next field's text first appears, and the last runs to the end.
        // This works because the values are validated after the positional split, and a valid
        // signer holds no "=".
        const std::size_t end = i + 1 < 4 ? comment.find(fields[i + 1], pos) : comment.size();
        if (end == std::string_view::npos) return std::nullopt;
        values[i] = comment.substr(pos, end - pos);
        pos = end;
    }
    Statement s{std::string(values[0]),
                std::string(values[1]),
                std::string(values[2]),
                std::string(values[3]),
                {}};
    // "signer=Build Bot meaning=release time=… sha256=…" splits into those four values; any
    // failing check refuses the whole comment.
    if (!signerNameProblem(s.signer).empty() || !isValidMeaning(s.meaning) || !isUtcTime(s.time) ||
        !isHex64(s.sha256))
        return std::nullopt;
    return s;
}

Content::Content(std::string b) : bytes(std::move(b)) {
    if (sodium_init() < 0) std::abort();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // A keyless BLAKE2b digest of blake2b's size; prehashed signatures sign this digest.
    crypto_generichash(blake2b.data(), blake2b.size(), data, bytes.size(), nullptr, 0);
    unsigned char sha[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(sha, data, bytes.size());
    sha256 = hexText(sha, sizeof sha);
}

SignatureFile makeSignature(const SecretKey& key, const Content& content,
                            const std::string& trustedComment,
                            const std::string& untrustedComment) {
    SignatureFile sig;
    sig.untrustedComment = untrustedComment;
    sig.prehashed = true;
    sig.keyId = key.keyId;
    sig.trustedComment = trustedComment;
    // The file signature covers the digest, matching prehashed set above.
    crypto_sign_detached(sig.signature.data(), nullptr, content.blake2b.data(),
                         content.blake2b.size(), key.key.data());
    // The global signature covers the 64 signature bytes followed by the trusted comment, binding
    // the comment to that very signature.
    std::vector<unsigned char> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), trustedComment.begin(), trustedComment.end());
    crypto_sign_detached(sig.globalSignature.data(), nullptr, global.data(), global.size(),
                         key.key.data());
    return sig;
}

SignatureMatch matchSignature(const SignatureFile& sig, const PublicKeyBytes& key,
                              const Content& content) {
    if (sodium_init() < 0) std::abort();
    std::vector<unsigned char> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trustedComment.begin(), sig.trustedComment.end());
    // Checked first: if the trusted comment or the signature bytes were altered, the content check
    // below would prove nothing.
    if (crypto_sign_verify_detached(sig.globalSignature.data(), global.data(), global.size(),
                                    key.data()) != 0)
        return SignatureMatch::CommentAltered;
    // An older "Ed" signature is checked against the raw bytes instead of the digest.
    const auto* signedBytes = sig.prehashed
                                  ? content.blake2b.data()
                                  : reinterpret_cast<const unsigned char*>(content.bytes.data());
    const std::size_t size = sig.prehashed ? content.blake2b.size() : content.bytes.size();
    return crypto_sign_verify_detached(sig.signature.data(), signedBytes, size, key.data()) == 0
               ? SignatureMatch::Matches
               : SignatureMatch::ContentDiffers;
}

} // namespace yavlo::signing
