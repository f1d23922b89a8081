/*
 * Reads and writes minisign's public key, secret key and signature files. Each reader splits the
 * bytes with splitLines into a fixed count of lines and checks the comment prefixes with
 * readComment. It then decodes the base64 payload with decodeBase64 into a fixed-size raw buffer,
 * checks its two-byte tags and copies the fields out, keeping the line-end style in the record.
 * Each writer rebuilds the raw buffer in the same layout, encodes it and joins the lines with the
 * recorded ends, so a record read from a file writes back to the same bytes. Secret key bytes are
 * wiped from stack buffers, from the encoded text and by the record's destructor.
 */
#include "signing/format.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace yavlo::signing {

namespace {

constexpr std::string_view kCommentPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// What minisign reads of a comment line and of a trusted comment; longer lines it refuses.
constexpr std::size_t kMaxCommentLine = 1022;
constexpr std::size_t kMaxTrustedComment = 8000;

// Decoded public key: two tag bytes, the eight-byte key id and the 32-byte Ed25519 public key, 42
// bytes in all, which base64 spells in exactly 56 characters.
constexpr std::size_t kPublicKeySize = 2 + 8 + 32;
// Decoded secret key: algorithm, protection and checksum tags of two bytes each, a 32-byte salt,
// opsLimit and memLimit as little-endian 64-bit numbers at offsets 38 and 46, then keyData at 54;
// 54 + 104 = 158 bytes.
constexpr std::size_t kSecretKeySize = 2 + 2 + 2 + 32 + 8 + 8 + kSecretKeyDataSize;
// Decoded signature: two tag bytes, the key id and the 64-byte signature, 74 bytes.
constexpr std::size_t kSignatureSize = 2 + 8 + 64;

// The lines are views into the caller's bytes, so they are usable only while those bytes live.
struct Lines {
    std::vector<std::string_view> text;
    LineEnds ends;
};

// Splits a file of exactly `count` lines, all ending alike. A carriage return or NUL byte
// inside a line is refused: minisign would read such a line differently.
std::optional<Lines> splitLines(std::string_view bytes, std::size_t count, const char* what,
                                std::string& error) {
    Lines out;
    if (bytes.empty()) {
        error = std::string("the ") + what + " is empty";
        return std::nullopt;
    }
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t nl = bytes.find('\n', pos);
        // When no newline follows, npos as the length takes the rest of the bytes as the last
        // line.
        std::string_view line = bytes.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
        const bool ended = nl != std::string_view::npos;
        // Only an ended line can count as CRLF; an unended last line ending in a carriage return
        // keeps it and is then refused by the control character check below.
        const bool crlf = ended && !line.empty() && line.back() == '\r';
        if (crlf) line.remove_suffix(1);
        // The first line decides the style and later ended lines must agree; an unended last line
        // is not compared, so "a\r\nb" is two CRLF lines with lastLineEnded false.
        if (out.text.empty()) out.ends.crlf = crlf;
        if (ended && crlf != out.ends.crlf) {
            error = std::string("the ") + what + " mixes line ends";
            return std::nullopt;
        }
        if (line.find('\r') != std::string_view::npos ||
            line.find('\0') != std::string_view::npos) {
            error = std::string("the ") + what + " holds a control character inside a line";
            return std::nullopt;
        }
        // Checked before pushing, so a trailing newline after the last wanted line passes: pos
        // then equals the size and the loop ends. "a\nb\n\n" with count 2 is refused, because the
        // third, empty line is reached.
        if (out.text.size() == count) {
            error = std::string("the ") + what + " has more lines than it should";
            return std::nullopt;
        }
        out.text.push_back(line);
        // Each pass overwrites this, so it ends up telling whether the final line had a newline.
        out.ends.lastLineEnded = ended;
        pos = ended ? nl + 1 : bytes.size();
    }
    if (out.text.size() < count) {
        error = std::string("the ") + what + " is truncated (" + std::to_string(out.text.size()) +
                " of " + std::to_string(count) + " lines)";
        return std::nullopt;
    }
    return out;
}

std::string joinLines(std::initializer_list<std::string_view> lines, const LineEnds& ends) {
    std::string out;
    const char* end = ends.crlf ? "\r\n" : "\n";
    std::size_t i = 0;
    for (std::string_view line : lines) {
        out += line;
        // The separator follows every line but the last, and the last too when the file had one,
        // mirroring splitLines so a read and write keeps the bytes.
        if (++i < lines.size() || ends.lastLineEnded) out += end;
    }
    return out;
}

bool readComment(std::string_view line, std::string_view prefix, std::size_t maxSize,
                 std::string& out, const char* what, std::string& error) {
    // substr clamps to the line's length, so a line shorter than the prefix simply compares
    // unequal.
    if (line.substr(0, prefix.size()) != prefix) {
        error = std::string(what) + " does not start with \"" + std::string(prefix) + "\"";
        return false;
    }
    // maxSize limits only the text after the prefix.
    if (line.size() - prefix.size() > maxSize) {
        error = std::string(what) + " is too long";
        return false;
    }
    out = std::string(line.substr(prefix.size()));
    return true;
}

// Base64 of exactly `size` bytes, in its one canonical spelling (padding, no spare bits).
bool decodeBase64(std::string_view text, unsigned char* out, std::size_t size, const char* what,
                  std::string& error) {
    std::size_t decoded = 0;
    const char* end = nullptr;
    // libsodium's decoder takes some bytes above 127 for base64 digits: those are refused here.
    const bool alphabet =
        text.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
        std::string_view::npos;
    // Beyond the alphabet, three checks make the spelling unique. The length must equal the padded
    // encoding's, which ENCODED_LEN gives with a NUL counted, hence minus one. The decoder must
    // also consume every character and yield exactly size bytes, so for 42 bytes only a
    // 56-character text passes.
    if (!alphabet ||
        text.size() != sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL) - 1 ||
        sodium_base642bin(out, size, text.data(), text.size(), nullptr, &decoded, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        decoded != size || end != text.data() + text.size()) {
        error = std::string(what) + " is not the base64 of " + std::to_string(size) + " bytes";
        return false;
    }
    return true;
}

std::string encodeBase64(const unsigned char* bytes, std::size_t size) {
    // ENCODED_LEN leaves room for the NUL that sodium_bin2base64 writes.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.pop_back(); // the terminating NUL
    return out;
}

std::uint64_t loadLittleEndian(const unsigned char* p) {
    std::uint64_t v = 0;
    // Builds from the last byte down, so p[0] is least significant: bytes 01 02 followed by zeros
    // give 0x0201, that is 513.
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

void storeLittleEndian(unsigned char* p, std::uint64_t v) {
    // Inverse of loadLittleEndian: the low byte goes first.
    for (int i = 0; i < 8; ++i, v >>= 8) p[i] = static_cast<unsigned char>(v & 0xff);
}

bool startsWith(const unsigned char* bytes, const char (&tag)[3]) {
    // Only the two characters are compared; the array's third element is the literal's NUL.
    return std::memcmp(bytes, tag, 2) == 0;
}

} // namespace

SecretKeyFile::~SecretKeyFile() {
    sodium_memzero(keyData.data(), keyData.size());
}

std::string keyIdText(const KeyId& id) {
    static const char* const digits = "0123456789ABCDEF";
    std::string out;
    // Walks from the last byte to the first, so the byte stored last prints first, as a
    // little-endian number reads; id bytes 01 then seven zeros give "0000000000000001".
    for (int i = 7; i >= 0; --i) {
        out += digits[id[static_cast<std::size_t>(i)] >> 4];
        out += digits[id[static_cast<std::size_t>(i)] & 15];
    }
    return out;
}

std::string hexText(const unsigned char* bytes, std::size_t size) {
    // sodium_bin2hex writes a terminating NUL, so one extra byte is made and dropped after.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

Parsed<PublicKeyFile> readPublicKeyFile(std::string_view bytes) {
    Parsed<PublicKeyFile> r;
    const auto lines = splitLines(bytes, 2, "public key file", r.error);
    if (!lines) return r;
    PublicKeyFile key;
    key.lineEnds = lines->ends;
    unsigned char raw[kPublicKeySize];
    // The first line as a whole, prefix included, may hold at most kMaxCommentLine bytes.
    if (lines->text[0].size() > kMaxCommentLine ||
        !readComment(lines->text[0], kCommentPrefix, kMaxCommentLine, key.comment,
                     "the public key file's first line", r.error) ||
        !decodeBase64(lines->text[1], raw, sizeof raw, "the public key", r.error))
        return r;
    // Only the algorithm tag is checked; the key id and key come from the fixed offsets 2 and 10.
    if (!startsWith(raw, "Ed")) {
        r.error = "the public key is not an Ed25519 key";
        return r;
    }
    std::memcpy(key.keyId.data(), raw + 2, 8);
    std::memcpy(key.key.data(), raw + 10, 32);
    r.value = std::move(key);
    return r;
}

std::string writePublicKeyFile(const PublicKeyFile& key) {
    unsigned char raw[kPublicKeySize];
    // "Ed" is the only tag readPublicKeyFile accepts, so a read key writes back to its own bytes.
    std::memcpy(raw, "Ed", 2);
    std::memcpy(raw + 2, key.keyId.data(), 8);
    std::memcpy(raw + 10, key.key.data(), 32);
    const std::string comment = std::string(kCommentPrefix) + key.comment;
    return joinLines({comment, encodeBase64(raw, sizeof raw)}, key.lineEnds);
}

Parsed<SecretKeyFile> readSecretKeyFile(std::string_view bytes) {
    Parsed<SecretKeyFile> r;
    const auto lines = splitLines(bytes, 2, "secret key file", r.error);
    if (!lines) return r;
    SecretKeyFile key;
    key.lineEnds = lines->ends;
    unsigned char raw[kSecretKeySize];
    // One flag instead of early returns, so that every path after decoding reaches the wipe of raw
    // at the end.
    const bool read = lines->text[0].size() <= kMaxCommentLine &&
                      readComment(lines->text[0], kCommentPrefix, kMaxCommentLine, key.comment,
                                  "the secret key file's first line", r.error) &&
                      decodeBase64(lines->text[1], raw, sizeof raw, "the secret key", r.error);
    if (read) {
        // The protection tag is either "Sc" for an encrypted key or two zero bytes for one in the
        // clear, and the checksum tag must be "B2".
        if (!startsWith(raw, "Ed"))
            r.error = "the secret key is not an Ed25519 key";
        else if (!startsWith(raw + 2, "Sc") && std::memcmp(raw + 2, "\0\0", 2) != 0)
            r.error = "the secret key is protected in an unknown way";
        else if (!startsWith(raw + 4, "B2"))
            r.error = "the secret key has an unknown checksum";
    }
    if (read && r.error.empty()) {
        // Only those two protection tags get here, so this flag alone tells which was read, and
        // writeSecretKeyFile restores it.
        key.encrypted = startsWith(raw + 2, "Sc");
        std::memcpy(key.salt.data(), raw + 6, 32);
        key.opsLimit = loadLittleEndian(raw + 38);
        key.memLimit = loadLittleEndian(raw + 46);
        std::memcpy(key.keyData.data(), raw + 54, kSecretKeyDataSize);
        // Copied from a named local; when the local goes, its destructor wipes its keyData.
        r.value = key;
    }
    sodium_memzero(raw, sizeof raw);
    return r;
}

std::string writeSecretKeyFile(const SecretKeyFile& key) {
    unsigned char raw[kSecretKeySize];
    // The clear form holds two zero bytes where "Sc" would be, so the literal's embedded NULs are
    // copied as data; six bytes are taken from either literal.
    std::memcpy(raw, key.encrypted ? "EdScB2" : "Ed\0\0B2", 6);
    std::memcpy(raw + 6, key.salt.data(), 32);
    storeLittleEndian(raw + 38, key.opsLimit);
    storeLittleEndian(raw + 46, key.memLimit);
    std::memcpy(raw + 54, key.keyData.data(), kSecretKeyDataSize);
    const std::string comment = std::string(kCommentPrefix) + key.comment;
    std::string encoded = encodeBase64(raw, sizeof raw);
    // Both the raw bytes and their base64 hold the key, so each is wiped once the joined text is
    // built.
    sodium_memzero(raw, sizeof raw);
    std::string out = joinLines({comment, encoded}, key.lineEnds);
    sodium_memzero(encoded.data(), encoded.size());
    return out;
}

Parsed<SignatureFile> readSignatureFile(std::string_view bytes) {
    Parsed<SignatureFile> r;
    const auto lines = splitLines(bytes, 4, "signature file", r.error);
    if (!lines) return r;
    SignatureFile sig;
    sig.lineEnds = lines->ends;
    unsigned char raw[kSignatureSize];
    // Four lines: untrusted comment, base64 signature, trusted comment limited after its prefix to
    // kMaxTrustedComment, and the global signature decoded straight into the record.
    if (lines->text[0].size() > kMaxCommentLine ||
        !readComment(lines->text[0], kCommentPrefix, kMaxCommentLine, sig.untrustedComment,
                     "the signature file's first line", r.error) ||
        !decodeBase64(lines->text[1], raw, sizeof raw, "the signature", r.error) ||
        !readComment(lines->text[2], kTrustedPrefix, kMaxTrustedComment, sig.trustedComment,
                     "the signature file's third line", r.error) ||
        !decodeBase64(lines->text[3], sig.globalSignature.data(), sig.globalSignature.size(),
                      "the signature of the trusted comment", r.error))
        return r;
    // Either tag is accepted; prehashed keeps which one was read, so writeSignatureFile restores
    // it.
    if (!startsWith(raw, "ED") && !startsWith(raw, "Ed")) {
        r.error = "the signature is not an Ed25519 signature";
        return r;
    }
    sig.prehashed = startsWith(raw, "ED");
    std::memcpy(sig.keyId.data(), raw + 2, 8);
    std::memcpy(sig.signature.data(), raw + 10, 64);
    r.value = std::move(sig);
    return r;
}

std::string writeSignatureFile(const SignatureFile& sig) {
    unsigned char raw[kSignatureSize];
    std::memcpy(raw, sig.prehashed ? "ED" : "Ed", 2);
    std::memcpy(raw + 2, sig.keyId.data(), 8);
    std::memcpy(raw + 10, sig.signature.data(), 64);
    const std::string first = std::string(kCommentPrefix) + sig.untrustedComment;
    const std::string third = std::string(kTrustedPrefix) + sig.trustedComment;
    return joinLines({first, encodeBase64(raw, sizeof raw), third,
                      encodeBase64(sig.globalSignature.data(), sig.globalSignature.size())},
                     sig.lineEnds);
}

} // namespace yavlo::signing
