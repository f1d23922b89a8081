// minisign's files as minisign writes them: read into fields that write back to the same bytes,
// damaged ones refused with a reason; keys made here opened by minisign and minisign's keys
// opened here.

#include <gtest/gtest.h>

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <regex>
#include <string>

#include "process.h"
#include "signing/format.h"
#include "signing/keys.h"
#include "signing/signature.h"
#include "tempdir.h"

namespace {

using namespace yavlo::signing;
using yavlo::test::runProgram;

// Turns every LF into CRLF; the reader must accept either form and the writer must reproduce the
// line ends it read.
std::string toCrlf(const std::string& text) {
    return std::regex_replace(text, std::regex("\n"), "\r\n");
}

// scrypt's smallest limits keep a test fast; minisign takes them from the file.
constexpr KdfLimits kQuick{crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_MIN,
                           crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_MIN};

// Each test gets a CSV and a key pair made by the real minisign without a passphrase (-W).
class MinisignFiles : public ::testing::Test {
protected:
    yavlo::test::TempDir dir{"yavlo-signing"};
    std::string data;

    void SetUp() override {
        data = dir.write("data.csv", "time,value\n2024-01-01T00:00:00Z,21.5\n");
        ASSERT_EQ(
            run({"minisign", "-G", "-W", "-p", dir.path("ms.pub"), "-s", dir.path("ms.key")}).code,
            0);
    }
    // Runs a command and fails the test if it exits nonzero without printing anything to stderr,
    // naming the program.
    yavlo::test::Ran run(const std::vector<std::string>& command, const std::string& input = {}) {
        yavlo::test::Ran r = runProgram(command, input);
        EXPECT_TRUE(r.code == 0 || !r.err.empty()) << command.front();
        return r;
    }
    // Has minisign sign the CSV with `key`, adding -l for legacy mode; `passphrase` goes to
    // standard input for encrypted keys. The bytes are read back by file name, so `out` must lie
    // in the test folder.
    std::string sign(const std::string& key, const std::string& out, bool legacy = false,
                     const std::string& passphrase = {}) {
        std::vector<std::string> command{"minisign", "-S", "-s", key, "-m", data, "-x", out};
        if (legacy) command.push_back("-l");
        EXPECT_EQ(run(command, passphrase).code, 0);
        return dir.read(std::filesystem::path(out).filename().string());
    }
};

TEST_F(MinisignFiles, ReadIntoFieldsThatWriteBackTheSameBytes) {
    const std::string pub = dir.read("ms.pub"), key = dir.read("ms.key");
    const std::string hashed = sign(dir.path("ms.key"), dir.path("hashed.minisig"));
    const std::string legacy = sign(dir.path("ms.key"), dir.path("legacy.minisig"), true);

    for (const std::string& ends : {std::string("LF"), std::string("CRLF")}) {
        SCOPED_TRACE(ends);
        const auto form = [&](const std::string& s) { return ends == "LF" ? s : toCrlf(s); };
        const Parsed<PublicKeyFile> p = readPublicKeyFile(form(pub));
        ASSERT_TRUE(p.value) << p.error;
        EXPECT_EQ(writePublicKeyFile(*p.value), form(pub));
        // minisign names the key by its id in the comment, without leading zeros.
        std::string id = keyIdText(p.value->keyId);
        // Strips leading zeros but keeps at least one digit: for "00ab…", find_first_not_of gives
        // 2; for an all-zero id it gives npos, and the cap at size-1 leaves one "0".
        id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
        EXPECT_EQ(p.value->comment, "minisign public key " + id);

        const Parsed<SecretKeyFile> k = readSecretKeyFile(form(key));
        ASSERT_TRUE(k.value) << k.error;
        EXPECT_FALSE(k.value->encrypted);
        EXPECT_EQ(writeSecretKeyFile(*k.value), form(key));

        for (const std::string* text : {&hashed, &legacy}) {
            const Parsed<SignatureFile> s = readSignatureFile(form(*text));
            ASSERT_TRUE(s.value) << s.error;
            EXPECT_EQ(writeSignatureFile(*s.value), form(*text));
            EXPECT_EQ(s.value->keyId, p.value->keyId);
            // prehashed must be true only for the signature made without -l.
            EXPECT_EQ(s.value->prehashed, text == &hashed);
        }
    }
    // The last line without its line end is read and kept so.
    const std::string cut = hashed.substr(0, hashed.size() - 1);
    const Parsed<SignatureFile> s = readSignatureFile(cut);
    ASSERT_TRUE(s.value) << s.error;
    EXPECT_EQ(writeSignatureFile(*s.value), cut);
}

TEST_F(MinisignFiles, DamagedSignatureFilesAreRefusedWithTheirCause) {
    const std::string good = sign(dir.path("ms.key"), dir.path("good.minisig"));
    // Start offsets of the second, third and fourth lines: the signature, the trusted comment, and
    // the signature over the trusted comment.
    const std::size_t line2 = good.find('\n') + 1, line3 = good.find('\n', line2) + 1,
                      line4 = good.find('\n', line3) + 1;
    // The signature line re-encoded with another algorithm tag.
    const auto withTag = [&](const char* tag) {
        unsigned char raw[74];
        std::size_t size = 0;
        sodium_base642bin(raw, sizeof raw, good.data() + line2, line3 - line2 - 1, nullptr, &size,
                          nullptr, sodium_base64_VARIANT_ORIGINAL);
        std::memcpy(raw, tag, 2);
        char b64[sodium_base64_ENCODED_LEN(74, sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(b64, sizeof b64, raw, sizeof raw, sodium_base64_VARIANT_ORIGINAL);
        return good.substr(0, line2) + b64 + "\n" + good.substr(line3);
    };
    std::string spareBits = good;
    // Flipping the lowest bit of that digit touches only a spare bit, so the decoded bytes would
    // be the same; the reader must still refuse the encoding.
    spareBits[spareBits.size() - 4] ^= 1; // the last digit before "==" carries four spare bits
    const struct {
        const char* name;
        std::string bytes;
        const char* cause;
    } cases[] = {
        {"empty", "", "the signature file is empty"},
        {"two lines", good.substr(0, line3), "truncated (2 of 4 lines)"},
        {"cut in the last line", good.substr(0, good.size() - 12),
         "the signature of the trusted comment is not the base64 of 64 bytes"},
        {"a fifth line", good + "more\n", "more lines than it should"},
        {"mixed line ends", good.substr(0, line2 - 1) + "\r\n" + good.substr(line2),
         "mixes line ends"},
        {"no trusted comment", good.substr(0, line3) + "comment: x\n" + good.substr(line4),
         "third line does not start with \"trusted comment: \""},
        {"no untrusted comment", "note: x\n" + good.substr(line2),
         "first line does not start with \"untrusted comment: \""},
        {"another algorithm", withTag("EX"), "not an Ed25519 signature"},
        {"spare bits set", spareBits, "not the base64 of 64 bytes"},
        // libsodium alone would read any such byte as "/".
        {"a byte above 127 among the digits",
         good.substr(0, line4) + "\x80" + good.substr(line4 + 1), "not the base64 of 64 bytes"},
        {"NUL in a comment", good.substr(0, 5) + std::string(1, '\0') + good.substr(6),
         "control character"},
        {"overlong trusted comment",
         good.substr(0, line3) + "trusted comment: " + std::string(9000, 'x') + "\n" +
             good.substr(line4),
         "third line is too long"},
    };
    // Encoding again with the real tag must still parse, which shows withTag changes nothing but
    // the tag, so "another algorithm" fails for its tag alone.
    ASSERT_TRUE(readSignatureFile(withTag("Ed")).value); // the tag alone changes nothing else
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each variant must be refused, and its error must contain the cause. In "NUL in a
        // comment" the byte falls inside the "untrusted comment: " prefix, yet the expected cause
        // is the control character.
        const Parsed<SignatureFile> r = readSignatureFile(c.bytes);
        EXPECT_FALSE(r.value);
        EXPECT_NE(r.error.find(c.cause), std::string::npos) << r.error;
    }
}

TEST_F(MinisignFiles, AnEncryptedKeyOpensAsMinisignOpensIt) {
    // With a passphrase and the quick limits, the key comes out encrypted, and its comment carries
    // the key id and the signer.
    const KeyPair pair = makeKeyPair("Jane Doe", std::string_view("correct horse"), kQuick);
    EXPECT_TRUE(pair.secretKey.encrypted);
    EXPECT_EQ(pair.publicKey.comment,
              "yavlo public key " + keyIdText(pair.publicKey.keyId) + " signer=Jane Doe");
    dir.write("y.key", writeSecretKeyFile(pair.secretKey));
    dir.write("y.pub", writePublicKeyFile(pair.publicKey));

    // A passphrase one letter short sets wrongPassphrase, which tells it apart from a damaged key.
    const OpenedKey wrong = openSecretKey(pair.secretKey, "correct hors");
    EXPECT_FALSE(wrong.key);
    EXPECT_TRUE(wrong.wrongPassphrase);
    EXPECT_EQ(wrong.error, "wrong passphrase for the secret key");
    const OpenedKey opened = openSecretKey(pair.secretKey, "correct horse");
    ASSERT_TRUE(opened.key) << opened.error;
    EXPECT_EQ(opened.key->signer, "Jane Doe");
    // The public key derived from the opened secret key must equal the pair's public key.
    EXPECT_EQ(opened.key->publicKey(), pair.publicKey.key);

    // minisign opens the same key with the same passphrase, and refuses another.
    EXPECT_NE(runProgram({"minisign", "-S", "-s", dir.path("y.key"), "-m", data, "-x",
                          dir.path("bad.minisig")},
                         "correct hors\n")
                  .code,
              0);
    const std::string sig =
        sign(dir.path("y.key"), dir.path("ms.minisig"), false, "correct horse\n");
    const Parsed<SignatureFile> read = readSignatureFile(sig);
    ASSERT_TRUE(read.value) << read.error;
    EXPECT_EQ(matchSignature(*read.value, pair.publicKey.key, Content(dir.read("data.csv"))),
              SignatureMatch::Matches);
}

TEST_F(MinisignFiles, KeysInTheClearOpenAndDamagedOnesAreRefused) {
    // minisign -W leaves the checksum out (zeros); a Yavlo key in the clear carries it.
    const Parsed<SecretKeyFile> minisignKey = readSecretKeyFile(dir.read("ms.key"));
    ASSERT_TRUE(minisignKey.value) << minisignKey.error;
    const KeyPair ours = makeKeyPair("Bob", std::nullopt);
    EXPECT_FALSE(ours.secretKey.encrypted);

    // minisign's key opens with an empty passphrase although its checksum is all zeros.
    const OpenedKey opened = openSecretKey(*minisignKey.value, {});
    ASSERT_TRUE(opened.key) << opened.error;
    EXPECT_EQ(opened.key->signer, ""); // minisign's comment names nobody
    // What this key signs, minisign verifies.
    const Content content(dir.read("data.csv"));
    // A signature made by this code with minisign's key must pass minisign's own verify.
    dir.write("y.minisig",
              writeSignatureFile(makeSignature(*opened.key, content, "checked", "test")));
    EXPECT_EQ(
        runProgram({"minisign", "-Vm", data, "-x", dir.path("y.minisig"), "-p", dir.path("ms.pub")})
            .code,
        0);

    const struct {
        const char* name;
        const SecretKeyFile& key;
        std::size_t byte; // of the key data: 8.. the seed, 40.. the public half, 72.. checksum
        const char* cause;
    } cases[] = {
        {"minisign's seed", *minisignKey.value, 8, "its two halves do not belong together"},
        {"our seed", ours.secretKey, 8, "its checksum does not match"},
        {"our checksum", ours.secretKey, 80, "its checksum does not match"},
        {"minisign's public half", *minisignKey.value, 50, "its two halves do not belong"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecretKeyFile damaged = c.key;
        // XOR with 0x40 flips one bit, so the byte always changes. At byte 8, minisign's key,
        // which has no checksum, shows a seed that no longer fits its public half, while a key
        // made here is caught by its checksum first.
        damaged.keyData[c.byte] ^= 0x40;
        const OpenedKey r = openSecretKey(damaged, {});
        EXPECT_FALSE(r.key);
        EXPECT_FALSE(r.wrongPassphrase);
        EXPECT_NE(r.error.find(c.cause), std::string::npos) << r.error;
    }
}

TEST(Statements, ReadWhatIsWrittenAndMinisignsOwn) {
    const Statement s{
        "Jane van der Berg", "approved", "2024-03-01T08:15:00Z", std::string(64, 'a'), {}};
    // Fields are joined by single spaces in a fixed order, each written as key=value, and a signer
    // name with spaces survives the round trip.
    const std::string text = statementText(s);
    EXPECT_EQ(text, "signer=Jane van der Berg meaning=approved time=2024-03-01T08:15:00Z sha256=" +
                        std::string(64, 'a'));
    const auto back = readStatement(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->signer, s.signer);
    EXPECT_EQ(back->meaning, s.meaning);
    EXPECT_EQ(back->time, s.time);
    EXPECT_EQ(back->sha256, s.sha256);

    // minisign's own trusted comment is tab-separated: a timestamp in Unix seconds, the file name,
    // and "hashed". The time comes back as UTC text, and the signer is empty.
    const auto minisign = readStatement("timestamp:1700000000\tfile:data.csv\thashed");
    ASSERT_TRUE(minisign);
    EXPECT_EQ(minisign->time, "2023-11-14T22:13:20Z");
    EXPECT_EQ(minisign->fileName, "data.csv");
    EXPECT_EQ(minisign->signer, "");

    const std::string sha = " sha256=" + std::string(64, 'a');
    // Each is refused: "=" in the signer, a path in the meaning, a time without T and Z, a sha256
    // that is not 64 lowercase hex digits, fields out of order, and a timestamp that is not a
    // number.
    for (const std::string& bad : {
             "signer=A=B meaning=x time=2024-03-01T08:15:00Z" + sha,
             "signer=A meaning=../x time=2024-03-01T08:15:00Z" + sha,
             "signer=A meaning=x time=2024-03-01 08:15:00" + sha,
             std::string("signer=A meaning=x time=2024-03-01T08:15:00Z sha256=ABC"),
             "meaning=x signer=A time=2024-03-01T08:15:00Z" + sha,
             std::string("timestamp:x\tfile:a"),
         })
        EXPECT_FALSE(readStatement(bad)) << bad;
}

TEST(Names, SignersAndMeaningsThatCannotBreakAFieldOrAPath) {
    // Signer names may hold non-ASCII letters, apostrophes, hyphens, digits and single spaces.
    // Empty names, a leading space, doubled spaces, "=", tabs and newlines are refused.
    for (const char* good : {"Jane Doe", "Zoë O'Brien-Smith", "QA lab 2"})
        EXPECT_EQ(signerNameProblem(good), "") << good;
    for (const char* bad : {"", " Jane", "Jane  Doe", "a=b", "tab\there", "line\nbreak"})
        EXPECT_NE(signerNameProblem(bad), "") << bad;
    for (const char* good : {"reviewed", "approved", "QA-2"}) EXPECT_TRUE(isValidMeaning(good));
    // A meaning must be a single word: slashes, backslashes, dots, spaces, a newline or an empty
    // string make it invalid, while a hyphen and digits are allowed.
    for (const char* bad : {"", "../x", "a/b", "a.b", "a b", "reviewed\n", "x\\y"})
        EXPECT_FALSE(isValidMeaning(bad)) << bad;
}

} // namespace
