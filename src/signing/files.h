#pragma once
// Signatures on disk: a key pair in a folder, FILE.MEANING.minisig beside the file it signs, and
// every signature of a file checked against the public keys the user trusts. This is what the
// programs call; the formats and the cryptography are in format.h, keys.h and signature.h.

#include <chrono>
#include <string>
#include <vector>

#include "signing/format.h"
#include "signing/keys.h"
#include "signing/signature.h"

namespace yavlo::signing {

inline constexpr const char* kSecretKeyFileName = "yavlo.key";
inline constexpr const char* kPublicKeyFileName = "yavlo.pub";
inline constexpr const char* kTrustedKeysFolderName = "trusted-keys";

// Reads a whole file; false with the system's reason.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error);

// A key file read from disk; a missing or unreadable file is refused with a message naming it.
Parsed<SecretKeyFile> loadSecretKeyFile(const std::string& path);
Parsed<PublicKeyFile> loadPublicKeyFile(const std::string& path);

// Writes yavlo.key (readable by its owner only) and yavlo.pub into `folder` (with a trailing
// separator or empty for the working folder). Existing ones are kept unless `replace`.
bool writeKeyPair(const std::string& folder, const KeyPair& pair, bool replace, std::string& error);
// Places a public key in a trusted keys folder, named after its key id; the folder is made when
// missing. Returns the file's path, or empty with `error` set.
std::string trustPublicKey(const std::string& trustedFolder, const PublicKeyFile& key,
                           std::string& error);

// FILE.MEANING.minisig.
std::string signaturePath(const std::string& file, const std::string& meaning);

struct SignOutcome {
    bool ok = false;
    bool alreadySigned = false; // the signature file exists and `replace` was not given
    std::string path;           // the signature file
    std::string error;
};

// Signs `file` as `meaning` (a valid meaning) by the key's signer (a key that names one) at
// `now`; writes FILE.MEANING.minisig.
SignOutcome signFile(const std::string& file, const std::string& meaning, const SecretKey& key,
                     bool replace, std::chrono::system_clock::time_point now);

struct TrustedKey {
    PublicKeyFile key;
    std::string path;
    std::string signer; // the name its comment gives, or empty
};

// Every *.pub in `folder` (a missing folder holds none); files that cannot be read are left out
// and named with their reason in `problems`.
std::vector<TrustedKey> loadTrustedKeys(const std::string& folder,
                                        std::vector<std::string>& problems);

enum class SignatureStatus {
    Valid,       // a trusted key signed these very bytes
    Changed,     // a trusted key signed, but other bytes: changed since, or another file's
    UnknownKey,  // no trusted key has the signature's key id
    OtherSigner, // the signature names a signer other than the trusted key's owner
    Damaged,     // the signature file cannot be read, or was altered
};
const char* statusWord(SignatureStatus status);

struct SignatureCheck {
    std::string path; // the signature file
    SignatureStatus status = SignatureStatus::Damaged;
    // As the signature states them; for an unknown key nobody vouches for them. For minisign's
    // own signatures the signer is the trusted key's, the meaning the file name's.
    std::string signer, meaning, time;
    std::string trustedComment;
    std::string keyId;   // empty when the signature file cannot be read
    std::string keyPath; // the trusted key that checked it
    std::string reason;  // why it is not valid
};

struct FileSignatures {
    std::string error;                      // the signed file cannot be read
    std::vector<SignatureCheck> signatures; // by time, then by name
};

// FILE.minisig and FILE.WORD.minisig beside `file`, WORD a valid meaning.
std::vector<std::string> findSignatureFiles(const std::string& file);
// Finds and checks every signature of `file`.
FileSignatures checkFileSignatures(const std::string& file, const std::vector<TrustedKey>& keys);
// Checks one signature file of `content` (the bytes of the file named `fileName`).
SignatureCheck checkSignatureFile(const std::string& signaturePath, const Content& content,
                                  const std::string& fileName, const std::vector<TrustedKey>& keys);

} // namespace yavlo::signing
