// The readers of minisign's signature, public key and secret key files, and the trusted comment
// behind a signature.
//
// Input: byte 0 picks the reader (0 signature, 1 public key, 2 secret key); the rest is the file.
//
// Holds: a refused file has a reason and no fields; the fields of an accepted one write back to
// the very same bytes; a trusted comment read as Yavlo's statement writes back to itself; a
// signer a key's comment names is a valid name; a secret key in the clear that opens signs what
// its own public half verifies, and one altered byte of that signature no longer matches.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz.h"
#include "signing/format.h"
#include "signing/keys.h"
#include "signing/signature.h"

using namespace yavlo::signing;

namespace {

template <class T, class Write>
void checkRoundTrip(const Parsed<T>& r, const std::string& bytes, Write write, const char* what) {
    FUZZ_CHECK(r.value.has_value() == r.error.empty(), "%s: value and reason \"%s\" disagree", what,
               r.error.c_str());
    if (r.value) FUZZ_CHECK(write(*r.value) == bytes, "%s: written back to other bytes", what);
}

void checkSignature(const std::string& bytes) {
    const Parsed<SignatureFile> r = readSignatureFile(bytes);
    checkRoundTrip(r, bytes, writeSignatureFile, "signature file");
    if (!r.value) return;
    const auto statement = readStatement(r.value->trustedComment);
    if (statement && !statement->signer.empty())
        FUZZ_CHECK(statementText(*statement) == r.value->trustedComment,
                   "the statement \"%s\" writes back differently", r.value->trustedComment.c_str());
}

void checkPublicKey(const std::string& bytes) {
    const Parsed<PublicKeyFile> r = readPublicKeyFile(bytes);
    checkRoundTrip(r, bytes, writePublicKeyFile, "public key file");
    if (!r.value) return;
    const std::string signer = signerOfComment(r.value->comment);
    FUZZ_CHECK(signer.empty() || signerNameProblem(signer).empty(), "signer \"%s\"",
               signer.c_str());
}

void checkSecretKey(const std::string& bytes) {
    const Parsed<SecretKeyFile> r = readSecretKeyFile(bytes);
    checkRoundTrip(r, bytes, writeSecretKeyFile, "secret key file");
    // An encrypted key costs scrypt's work to open: that path is the unit tests'.
    if (!r.value || r.value->encrypted) return;
    const OpenedKey opened = openSecretKey(*r.value, {});
    FUZZ_CHECK(opened.key.has_value() == opened.error.empty(), "opened with \"%s\"",
               opened.error.c_str());
    FUZZ_CHECK(!opened.wrongPassphrase, "a key in the clear with a wrong passphrase");
    if (!opened.key) return;
    const Content content("fuzz");
    SignatureFile sig = makeSignature(*opened.key, content, "checked", "fuzz");
    FUZZ_CHECK(matchSignature(sig, opened.key->publicKey(), content) == SignatureMatch::Matches,
               "an opened key's signature does not match its own public key");
    sig.signature[0] ^= 1;
    FUZZ_CHECK(matchSignature(sig, opened.key->publicKey(), content) != SignatureMatch::Matches,
               "an altered signature still matches");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        checkSignature(bytes);
        break;
    case 1:
        checkPublicKey(bytes);
        break;
    default:
        checkSecretKey(bytes);
        break;
    }
    return 0;
}
