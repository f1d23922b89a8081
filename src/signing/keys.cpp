/*
 * Creates and opens minisign secret keys. makeKeyPair draws a random key id and an Ed25519 pair
 * and lays the id, the secret key and keyChecksum into keyData. Given a passphrase, it XORs
 * keyData with a scrypt stream from applyKeyStream. openSecretKey undoes that on a copy of the
 * stored file, refusing scrypt limits above kMaxOps and kMaxMem. It then accepts the key only when
 * the checksum matches and the public half matches the one the seed gives. The signer's name is
 * written into both comments as " signer=NAME" and read back by signerOfComment.
 */
#include "signing/keys.h"

#include <sodium.h>

#include <cstring>

namespace yavlo::signing {

namespace {

constexpr std::string_view kSignerTag = "signer=";
// Beyond these a key file asks for more work or memory than any real key does: refused rather
// than tried.
constexpr std::uint64_t kMaxOps = 4 * kMinisignLimits.ops;
// Four times minisign's own limits: 4 GiB of memory and 134217728 operations.
constexpr std::uint64_t kMaxMem = 4 * kMinisignLimits.mem;

// BLAKE2b-256 over the algorithm, the key id and the secret key.
void keyChecksum(const KeyId& id, const unsigned char* secret, unsigned char* out) {
    crypto_generichash_state state;
    // 32-byte output and no key; openSecretKey recomputes the sum with the same three inputs in
    // the same order, so that order must not change.
    crypto_generichash_init(&state, nullptr, 0, 32);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>("Ed"), 2);
    crypto_generichash_update(&state, id.data(), id.size());
    crypto_generichash_update(&state, secret, 64);
    crypto_generichash_final(&state, out, 32);
    // The state has taken in the secret key, so it is wiped.
    sodium_memzero(&state, sizeof state);
}

// XORs the key data with the stream scrypt derives from the passphrase.
bool applyKeyStream(SecretKeyFile& file, std::string_view passphrase) {
    unsigned char stream[kSecretKeyDataSize];
    // The stream is as long as keyData, so the id, the secret key and the checksum are all XORed.
    // XOR undoes itself, so the same call encrypts in makeKeyPair and decrypts in openSecretKey.
    const bool derived =
        crypto_pwhash_scryptsalsa208sha256(stream, sizeof stream, passphrase.data(),
                                           passphrase.size(), file.salt.data(), file.opsLimit,
                                           static_cast<std::size_t>(file.memLimit)) == 0;
    // When scrypt fails, keyData is left as it was.
    if (derived)
        for (std::size_t i = 0; i < sizeof stream; ++i) file.keyData[i] ^= stream[i];
    sodium_memzero(stream, sizeof stream);
    return derived;
}

} // namespace

SecretKey::~SecretKey() {
    sodium_memzero(key.data(), key.size());
}

PublicKeyBytes SecretKey::publicKey() const {
    PublicKeyBytes pk{};
    // libsodium's 64-byte Ed25519 secret key holds the public key in its second half.
    std::memcpy(pk.data(), key.data() + 32, 32);
    return pk;
}

std::string signerNameProblem(std::string_view name) {
    if (name.empty()) return "the signer's name is empty";
    if (name.size() > 100) return "the signer's name is longer than 100 bytes";
    if (name.front() == ' ' || name.back() == ' ' || name.find("  ") != std::string_view::npos)
        return "the signer's name has spaces at its ends or two in a row";
    for (unsigned char c : name) {
        // Bytes 0x80 and above pass, so UTF-8 names are allowed; tab and newline are below 0x20
        // and refused.
        if (c < 0x20 || c == 0x7f) return "the signer's name holds a control character";
        if (c == '=') return "the signer's name holds \"=\"";
    }
    return {};
}

std::string signerOfComment(std::string_view comment) {
    // Only the first "signer=" counts. It must start the comment or follow a space, and the name
    // runs to the end of the comment, so "yavlo secret key signer=Build Bot" gives "Build Bot". An
    // invalid name gives empty.
    const std::size_t at = comment.find(kSignerTag);
    if (at == std::string_view::npos) return {};
    if (at > 0 && comment[at - 1] != ' ') return {};
    const std::string name(comment.substr(at + kSignerTag.size()));
    return signerNameProblem(name).empty() ? name : std::string();
}

KeyPair makeKeyPair(std::string_view signer, std::optional<std::string_view> passphrase,
                    KdfLimits limits) {
    // Random bytes and keys need sodium_init; there is no error to return, so a failure aborts.
    if (sodium_init() < 0) std::abort();
    KeyPair pair;
    SecretKey secret;
    // The key id is random, not derived from the key.
    randombytes_buf(secret.keyId.data(), secret.keyId.size());
    crypto_sign_keypair(pair.publicKey.key.data(), secret.key.data());
    pair.publicKey.keyId = secret.keyId;
    const std::string signerText = " signer=" + std::string(signer);
    pair.publicKey.comment = "yavlo public key " + keyIdText(secret.keyId) + signerText;

    SecretKeyFile& file = pair.secretKey;
    file.comment = "yavlo secret key" + signerText;
    std::memcpy(file.keyData.data(), secret.keyId.data(), 8);
    std::memcpy(file.keyData.data() + 8, secret.key.data(), 64);
    // keyData: the id at 0, the 64-byte secret key at 8 and the checksum at 72, 104 bytes in all.
    keyChecksum(secret.keyId, secret.key.data(), file.keyData.data() + 72);
    // An empty passphrase still has a value, so it still encrypts.
    file.encrypted = passphrase.has_value();
    if (file.encrypted) {
        // minisign leaves salt and limits zero for a key in the clear.
        randombytes_buf(file.salt.data(), file.salt.size());
        file.opsLimit = limits.ops;
        file.memLimit = limits.mem;
        if (!applyKeyStream(file, *passphrase)) std::abort(); // only out of memory
    }
    return pair;
}

OpenedKey openSecretKey(const SecretKeyFile& stored, std::string_view passphrase) {
    if (sodium_init() < 0) std::abort();
    OpenedKey r;
    // Works on a copy so the caller's file keeps its encrypted bytes; the copy wipes its keyData
    // when it goes.
    SecretKeyFile file = stored;
    if (file.encrypted) {
        // Checked before scrypt runs, so a key file cannot make opening cost more than these
        // limits.
        if (file.opsLimit > kMaxOps || file.memLimit > kMaxMem) {
            r.error = "the secret key asks for more scrypt work or memory than a key needs";
            return r;
        }
        if (!applyKeyStream(file, passphrase)) {
            r.error = "not enough memory to open the secret key";
            return r;
        }
    }
    SecretKey key;
    std::memcpy(key.keyId.data(), file.keyData.data(), 8);
    std::memcpy(key.key.data(), file.keyData.data() + 8, 64);
    unsigned char checksum[32];
    keyChecksum(key.keyId, key.key.data(), checksum);
    const unsigned char* storedSum = file.keyData.data() + 72;
    const bool sumMatches = sodium_memcmp(checksum, storedSum, 32) == 0;
    // `minisign -G -W` writes no checksum (zeros) for a key in the clear.
    const bool sumAbsent = !file.encrypted && sodium_is_zero(storedSum, 32);
    sodium_memzero(checksum, sizeof checksum);
    // For an encrypted key a wrong passphrase XORs with the wrong stream and spoils the checksum,
    // so a mismatch is reported as a wrong passphrase; a clear key with a zero checksum is
    // accepted.
    if (!sumMatches && !sumAbsent) {
        r.wrongPassphrase = file.encrypted;
        r.error = file.encrypted ? "wrong passphrase for the secret key"
                                 : "the secret key is damaged (its checksum does not match)";
        return r;
    }
    // The public half must be the one the seed gives.
    unsigned char pk[32], sk[64];
    // The seed is read from the first 32 bytes; comparing all 64 bytes returned tests the public
    // half.
    crypto_sign_seed_keypair(pk, sk, key.key.data());
    const bool consistent = sodium_memcmp(sk, key.key.data(), 64) == 0;
    sodium_memzero(sk, sizeof sk);
    if (!consistent) {
        r.error = "the secret key is damaged (its two halves do not belong together)";
        return r;
    }
    // The signer comes from the comment, which the checksum does not cover.
    key.signer = signerOfComment(file.comment);
    r.key = key;
    return r;
}

} // namespace yavlo::signing
