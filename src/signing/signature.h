#pragma once
// One signature of a file's bytes: made with a secret key, checked with a public key. A Yavlo
// signature's trusted comment states who signed, what the signature means, when, and the file's
// SHA-256: "signer=NAME meaning=WORD time=YYYY-MM-DDTHH:MM:SSZ sha256=HEX". Signatures minisign
// made ("timestamp:SECONDS\tfile:NAME...") are read too.

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "signing/format.h"
#include "signing/keys.h"

namespace yavlo::signing {

struct Statement {
    std::string signer;   // empty in minisign's own signatures
    std::string meaning;  // empty in minisign's own signatures
    std::string time;     // UTC, YYYY-MM-DDTHH:MM:SSZ
    std::string sha256;   // lower-case hex; empty in minisign's own signatures
    std::string fileName; // minisign's "file:" field; empty in Yavlo's
};

// A meaning is one word of letters, digits and hyphens (it becomes part of a file name).
bool isValidMeaning(std::string_view word);
std::string utcTimeText(std::chrono::system_clock::time_point moment);
std::string utcTimeText(std::time_t secondsSince1970);

std::string statementText(const Statement& statement);
// The statement of a trusted comment in either form; nullopt for any other text.
std::optional<Statement> readStatement(std::string_view trustedComment);

// The digests of the signed bytes, made once for every signature checked against them.
struct Content {
    explicit Content(std::string bytes);
    std::string bytes;
    std::array<unsigned char, 64> blake2b{};
    std::string sha256; // lower-case hex
};

SignatureFile makeSignature(const SecretKey& key, const Content& content,
                            const std::string& trustedComment, const std::string& untrustedComment);

enum class SignatureMatch {
    Matches,
    CommentAltered, // the trusted comment or the signature is not the key's: not evidence
    ContentDiffers, // the key signed this trusted comment, but other bytes
};

SignatureMatch matchSignature(const SignatureFile& signature, const PublicKeyBytes& key,
                              const Content& content);

} // namespace yavlo::signing
