// The signatures of a file on disk: each found beside it and given the status the desktop
// program and yavlo-cli show, and key files written so that the secret one stays secret.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <regex>
#include <string>

#include "signing/files.h"
#include "tempdir.h"

namespace {

using namespace yavlo::signing;
namespace fs = std::filesystem;

// Fixed epoch second plus 60 seconds per minute, so at(5) adds 300 seconds; the tests compare the
// formatted times and the order of signatures made at these minutes.
std::chrono::system_clock::time_point at(int minute) {
    // 2024-05-01T10:MM:00Z
    return std::chrono::system_clock::time_point(std::chrono::seconds(1714557600 + 60 * minute));
}

// Opens an unencrypted secret key with an empty passphrase. On failure it records a test failure
// and returns a default SecretKey, so the caller can go on.
SecretKey openedKey(const KeyPair& pair) {
    OpenedKey k = openSecretKey(pair.secretKey, {});
    EXPECT_TRUE(k.key) << k.error;
    return k.key.value_or(SecretKey{});
}

// Permission bits of a path; if stat fails, `st` stays zeroed and the result is 0.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// Three unencrypted key pairs are made fresh for each test, and only `jane` and `carol` go into
// `trusted`, each with a file path and the signer name read from its key comment.
class FileSignatureChecks : public ::testing::Test {
protected:
    yavlo::test::TempDir dir{"yavlo-signatures"};
    std::string data;
    KeyPair jane = makeKeyPair("Jane Doe", std::nullopt);
    KeyPair bob = makeKeyPair("Bob", std::nullopt);
    KeyPair carol = makeKeyPair("Carol", std::nullopt);
    std::vector<TrustedKey> trusted;

    void SetUp() override {
        data = dir.write("d.csv", "time,value\n2024-05-01T10:00:00Z,4.5\n");
        // Leaving `bob` out makes his signatures come out as UnknownKey.
        for (const KeyPair* p : {&jane, &carol})
            trusted.push_back({p->publicKey, dir.path(p == &jane ? "jane.pub" : "carol.pub"),
                               signerOfComment(p->publicKey.comment)});
    }
    // Signs the CSV with a pair's key at the given minute. claimedSigner replaces the name the key
    // signs under, giving a statement whose signer is not the key's owner. Without force, an
    // existing signature fails the ASSERT.
    void sign(const KeyPair& pair, const std::string& meaning, int minute,
              const std::string& claimedSigner = {}) {
        SecretKey key = openedKey(pair);
        if (!claimedSigner.empty()) key.signer = claimedSigner;
        const SignOutcome r = signFile(data, meaning, key, false, at(minute));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.path, data + "." + meaning + ".minisig");
    }
    // Checks every signature against the trusted keys and indexes the results by meaning; a
    // repeated meaning would keep only the last one. The file-level error must be empty.
    std::map<std::string, SignatureCheck> checks() {
        const FileSignatures r = checkFileSignatures(data, trusted);
        EXPECT_EQ(r.error, "");
        std::map<std::string, SignatureCheck> byMeaning;
        for (const SignatureCheck& c : r.signatures) byMeaning[c.meaning] = c;
        return byMeaning;
    }
};

TEST_F(FileSignatureChecks, EachSignatureGetsItsStatusAndAChangedByteShows) {
    sign(jane, "reviewed", 5);
    sign(bob, "approved", 1);               // Bob's key is trusted nowhere
    sign(carol, "released", 2, "Jane Doe"); // Carol's key, Jane's name
    sign(jane, "altered", 3);
    sign(jane, "cut", 4);
    // Renaming the signer inside the trusted comment breaks the signature over that comment, so
    // the result is Damaged, and the reported signer is the altered name read from it.
    const std::string altered = dir.read("d.csv.altered.minisig");
    dir.write("d.csv.altered.minisig",
              std::regex_replace(altered, std::regex("signer=Jane Doe"), "signer=Jane Dough"));
    const std::string cut = dir.read("d.csv.cut.minisig");
    // Keeps everything up to and including the newline before the trusted comment, which leaves
    // two of the four lines.
    dir.write("d.csv.cut.minisig", cut.substr(0, cut.find("\ntrusted comment") + 1));

    // The expected reason is a substring, and "" matches any reason.
    const struct {
        const char* meaning;
        SignatureStatus status;
        const char* signer;
        const char* reason;
    } expected[] = {
        {"reviewed", SignatureStatus::Valid, "Jane Doe", ""},
        {"approved", SignatureStatus::UnknownKey, "Bob", "which is not among the trusted"},
        {"released", SignatureStatus::OtherSigner, "Jane Doe", "but the key is Carol's"},
        {"altered", SignatureStatus::Damaged, "Jane Dough", "trusted comment or signature"},
        {"cut", SignatureStatus::Damaged, "", "truncated (2 of 4 lines)"},
    };
    auto found = checks();
    ASSERT_EQ(found.size(), std::size(expected));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.meaning);
        // operator[] would insert a default entry for a missing meaning; the size check above
        // rules that out.
        const SignatureCheck& c = found[e.meaning];
        EXPECT_EQ(c.status, e.status) << c.reason;
        EXPECT_EQ(c.signer, e.signer);
        EXPECT_NE(c.reason.find(e.reason), std::string::npos) << c.reason;
    }
    EXPECT_EQ(found["reviewed"].time, "2024-05-01T10:05:00Z");
    // keyPath is the path of the trusted key that matched.
    EXPECT_EQ(found["reviewed"].keyPath, dir.path("jane.pub"));
    EXPECT_EQ(found["reviewed"].reason, "");

    // Ordered by the time they state, those without one last.
    const FileSignatures all = checkFileSignatures(data, trusted);
    std::vector<std::string> order;
    for (const SignatureCheck& c : all.signatures) order.push_back(c.meaning);
    EXPECT_EQ(order,
              (std::vector<std::string>{"approved", "released", "altered", "reviewed", "cut"}));

    // Once the content differs, "released" is reported Changed rather than OtherSigner, so a
    // content mismatch outranks the wrong name. "approved" stays UnknownKey and "cut" stays
    // Damaged.
    std::string bytes = dir.read("d.csv");
    bytes[bytes.size() - 2] = '6'; // 4.5 -> 4.6
    dir.write("d.csv", bytes);
    found = checks();
    EXPECT_EQ(found["reviewed"].status, SignatureStatus::Changed);
    EXPECT_NE(found["reviewed"].reason.find("changed after it was signed"), std::string::npos);
    EXPECT_EQ(found["released"].status, SignatureStatus::Changed);
    EXPECT_EQ(found["approved"].status, SignatureStatus::UnknownKey);
    EXPECT_EQ(found["cut"].status, SignatureStatus::Damaged);
}

// Without force, a second signFile for the same meaning fails with alreadySigned and leaves the
// file untouched; with force it replaces the file, here with another key's signature.
TEST_F(FileSignatureChecks, ASignatureIsNotReplacedUnlessAskedTo) {
    sign(jane, "reviewed", 0);
    const std::string first = dir.read("d.csv.reviewed.minisig");
    const SignOutcome again = signFile(data, "reviewed", openedKey(bob), false, at(1));
    EXPECT_FALSE(again.ok);
    EXPECT_TRUE(again.alreadySigned);
    EXPECT_EQ(dir.read("d.csv.reviewed.minisig"), first);
    EXPECT_TRUE(signFile(data, "reviewed", openedKey(bob), true, at(1)).ok);
    EXPECT_NE(dir.read("d.csv.reviewed.minisig"), first);
}

// Decoys: a meaning that is empty or holds a dot or a space, a name that only starts like the file
// (d.csvx), another file's name, and a directory. d.csv.bak exists, and d.csv.bak.minisig is
// expected to be left out although "bak" is a single word.
TEST_F(FileSignatureChecks, OnlyThisFilesSignaturesAreFound) {
    dir.write("d.csv.bak", "x");
    for (const char* name :
         {"d.csv.minisig", "d.csv.reviewed.minisig", "d.csv.bak.reviewed.minisig",
          "d.csv.bak.minisig", "d.csv.a b.minisig", "d.csv.a.b.minisig", "d.csvx.minisig",
          "d.csv..minisig", "e.csv.minisig"})
        dir.write(name, "");
    fs::create_directory(dir.path("d.csv.folder.minisig"));
    EXPECT_EQ(
        findSignatureFiles(data),
        (std::vector<std::string>{dir.path("d.csv.minisig"), dir.path("d.csv.reviewed.minisig")}));
}

// writeKeyPair creates the folder and writes yavlo.key with mode 0600 and yavlo.pub beside it.
// Without the replace flag it refuses and sets `error`.
TEST(KeyFiles, TheSecretKeyIsTheOwnersOnlyAndIsKeptUnlessReplaced) {
    yavlo::test::TempDir dir{"yavlo-keyfiles"};
    const std::string folder = dir.folder() + "settings/";
    const KeyPair first = makeKeyPair("Jane Doe", std::nullopt);
    std::string error;
    ASSERT_TRUE(writeKeyPair(folder, first, false, error)) << error;
    EXPECT_EQ(modeOf(folder + "yavlo.key"), 0600u);
    const std::string key = dir.read("settings/yavlo.key");
    EXPECT_EQ(readPublicKeyFile(dir.read("settings/yavlo.pub")).value->keyId,
              first.publicKey.keyId);

    const KeyPair second = makeKeyPair("Jane Doe", std::nullopt);
    EXPECT_FALSE(writeKeyPair(folder, second, false, error));
    EXPECT_EQ(error, folder + "yavlo.key exists already");
    EXPECT_EQ(dir.read("settings/yavlo.key"), key);

    // A key left readable by others is replaced by one that is not.
    ::chmod((folder + "yavlo.key").c_str(), 0644);
    // With the replace flag, the key whose mode was loosened to 0644 is rewritten, and the new
    // file is back at 0600.
    ASSERT_TRUE(writeKeyPair(folder, second, true, error)) << error;
    EXPECT_EQ(modeOf(folder + "yavlo.key"), 0600u);
    EXPECT_NE(dir.read("settings/yavlo.key"), key);

    // trustPublicKey stores the key in the trusted folder as <key id text>.pub and returns that
    // path.
    const std::string trusted = trustPublicKey(folder + "trusted-keys", first.publicKey, error);
    EXPECT_EQ(trusted, folder + "trusted-keys/" + keyIdText(first.publicKey.keyId) + ".pub");
    // An unreadable entry in the trusted folder is reported in `problems` with its file name and
    // left out, while the good key still loads with the signer from its comment.
    dir.write("settings/trusted-keys/broken.pub", "untrusted comment: x\n");
    std::vector<std::string> problems;
    const std::vector<TrustedKey> keys = loadTrustedKeys(folder + "trusted-keys", problems);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].signer, "Jane Doe");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("broken.pub: the public key file is truncated"), std::string::npos)
        << problems[0];
}

} // namespace
