#pragma once
// minisign's three text files: the public key, the secret key and the signature. The readers are
// pure and strict: a file is either refused with a reason or read into fields that write back to
// the very same bytes, so nothing a reader accepts can be read two ways.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yavlo::signing {

using KeyId = std::array<unsigned char, 8>;
using PublicKeyBytes = std::array<unsigned char, 32>;
using SignatureBytes = std::array<unsigned char, 64>;

// The key id as minisign shows it: the eight bytes read as a little-endian number in upper-case
// hex, here always 16 digits (minisign leaves out leading zeros), so that ids line up and name
// files alike.
std::string keyIdText(const KeyId& id);

// How the lines of a file end, kept so that a file read and written again is unchanged.
struct LineEnds {
    bool crlf = false;
    bool lastLineEnded = true;
};

struct PublicKeyFile {
    std::string comment; // the text after "untrusted comment: "
    KeyId keyId{};
    PublicKeyBytes key{};
    LineEnds lineEnds;
};

// The key id, the Ed25519 secret key (seed and public key) and a BLAKE2b-256 checksum over the
// algorithm, the key id and the secret key.
inline constexpr std::size_t kSecretKeyDataSize = 8 + 64 + 32;

struct SecretKeyFile {
    SecretKeyFile() = default;
    SecretKeyFile(const SecretKeyFile&) = default;
    SecretKeyFile& operator=(const SecretKeyFile&) = default;
    ~SecretKeyFile(); // wipes keyData

    std::string comment;
    bool encrypted = true; // "Sc": XOR with a stream derived by scrypt; else stored in the clear
    std::array<unsigned char, 32> salt{};
    std::uint64_t opsLimit = 0, memLimit = 0; // scrypt's work and memory
    std::array<unsigned char, kSecretKeyDataSize> keyData{};
    LineEnds lineEnds;
};

struct SignatureFile {
    std::string untrustedComment;
    bool prehashed = true; // "ED": signs the file's BLAKE2b-512; "Ed" (older): its bytes
    KeyId keyId{};
    SignatureBytes signature{};
    std::string trustedComment;
    SignatureBytes globalSignature{}; // over the signature followed by the trusted comment
    LineEnds lineEnds;
};

template <class T> struct Parsed {
    std::optional<T> value;
    std::string error; // why the bytes were refused
};

Parsed<PublicKeyFile> readPublicKeyFile(std::string_view bytes);
Parsed<SecretKeyFile> readSecretKeyFile(std::string_view bytes);
Parsed<SignatureFile> readSignatureFile(std::string_view bytes);

std::string writePublicKeyFile(const PublicKeyFile& key);
std::string writeSecretKeyFile(const SecretKeyFile& key);
std::string writeSignatureFile(const SignatureFile& signature);

// Lower-case hex of bytes.
std::string hexText(const unsigned char* bytes, std::size_t size);

} // namespace yavlo::signing
