#pragma once
// Signing keys in minisign's formats: a new key pair, optionally protected by a passphrase as
// minisign protects it (scrypt stream XOR, BLAKE2b checksum), and a secret key file opened again.
// The signer's name travels in the keys' comments, so that a signature can state it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "signing/format.h"

namespace yavlo::signing {

// scrypt's work and memory for the passphrase. minisign uses the "sensitive" limits (about
// 1 GiB and a few seconds); a smaller pair is still read by minisign, which takes the limits
// from the file.
struct KdfLimits {
    std::uint64_t ops = 0, mem = 0;
};
inline constexpr KdfLimits kMinisignLimits{33554432u, 1073741824u};

// An opened secret key; its bytes are wiped when it goes.
class SecretKey {
public:
    SecretKey() = default;
    SecretKey(const SecretKey&) = default;
    SecretKey& operator=(const SecretKey&) = default;
    ~SecretKey();

    KeyId keyId{};
    std::array<unsigned char, 64> key{}; // Ed25519: the seed, then the public key
    std::string signer;                  // from the key file's comment; empty when it names none

    PublicKeyBytes publicKey() const;
};

struct KeyPair {
    PublicKeyFile publicKey;
    SecretKeyFile secretKey;
};

// A signer's name: printable text without "=" (it ends a field of the trusted comment) and
// without line or tab characters, at most 100 bytes. Empty `why` when valid.
std::string signerNameProblem(std::string_view name);

// A new key pair for `signer` (a valid name). Without a passphrase the secret key is stored in
// the clear, as `minisign -G -W` stores it.
KeyPair makeKeyPair(std::string_view signer, std::optional<std::string_view> passphrase,
                    KdfLimits limits = kMinisignLimits);

struct OpenedKey {
    std::optional<SecretKey> key;
    bool wrongPassphrase = false;
    std::string error;
};

// Opens a secret key file's key with its passphrase (ignored for a key stored in the clear).
OpenedKey openSecretKey(const SecretKeyFile& file, std::string_view passphrase);

// The signer a key file's comment names ("... signer=NAME"), or empty.
std::string signerOfComment(std::string_view comment);

} // namespace yavlo::signing
