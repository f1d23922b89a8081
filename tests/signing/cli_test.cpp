// yavlo-cli keygen, sign and verify as a signer and a checker use them, with Debian's minisign on
// the other side: what one signs the other verifies, and every refusal names its cause and
// exits with its code.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "process.h"
#include "signing/format.h"
#include "tempdir.h"

namespace {

using yavlo::test::Ran;
using yavlo::test::runProgram;

class SigningCli : public ::testing::Test {
protected:
    // Owns the temporary folder; every path the tests build, including the settings folder and the
    // CSV, lives under it and goes away with it.
    yavlo::test::TempDir dir{"yavlo-signing-cli"};
    // `home` ends in a slash so file names such as "yavlo.key" can be appended directly; `data` is
    // the CSV's full path as returned by write.
    std::string home, data;

    // Runs before each test; the CSV ends in "4.6\n", so the byte that changeOneByte edits is that
    // final digit.
    void SetUp() override {
        home = dir.folder() + "settings/";
        std::filesystem::create_directories(home);
        data = dir.write("cold.csv", "time,temperature\n2024-05-01T10:00:00Z,4.5\n"
                                     "2024-05-01T10:01:00Z,4.6\n");
    }
    // Runs the CLI binary whose path the build supplies as YAVLO_CLI_PATH. `input` goes to its
    // standard input, which is how passphrases reach it, and YAVLO_HOME points keygen, sign and
    // verify at this test's settings folder.
    Ran cli(std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), YAVLO_CLI_PATH);
        return runProgram(args, input, {"YAVLO_HOME=" + home});
    }
    // Runs the external minisign in verify mode (-V) on the CSV with the given signature and
    // public key; a nonzero code means minisign refused the signature.
    Ran minisignVerify(const std::string& signature, const std::string& publicKey) {
        return runProgram({"minisign", "-Vm", data, "-x", signature, "-p", publicKey});
    }
    // Overwrites the second-to-last byte, the digit before the closing newline, so "4.6\n" becomes
    // "4.7\n". One changed byte must break every signature made before it, hashed or legacy.
    void changeOneByte() {
        std::string bytes = dir.read("cold.csv");
        bytes[bytes.size() - 2] = '7';
        dir.write("cold.csv", bytes);
    }
};

// Checks the exit code and that the text appears somewhere in stdout and stderr taken together,
// printing both on failure. `r_` binds the result once, so a `ran` argument that is a cli call
// runs only once; do/while(0) makes the macro a single statement.
#define EXPECT_RAN(ran, exitCode, text)                                                            \
    do {                                                                                           \
        const Ran& r_ = (ran);                                                                     \
        EXPECT_EQ(r_.code, exitCode) << r_.out << r_.err;                                          \
        EXPECT_NE((r_.out + r_.err).find(text), std::string::npos) << r_.out << r_.err;            \
    } while (0)

// From this CLI to minisign: keygen without a passphrase, a signature with the meaning "reviewed",
// and then minisign verifies it using the public key from the settings folder.
TEST_F(SigningCli, MinisignVerifiesWhatYavloSignsAndBothSeeAChangedByte) {
    EXPECT_RAN(cli({"keygen", "--signer", "Jane Doe", "--no-password"}), 0, "of Jane Doe");
    EXPECT_RAN(cli({"sign", data, "--meaning", "reviewed"}), 0, "reviewed by Jane Doe");
    const std::string signature = data + ".reviewed.minisig";
    // minisign prints the trusted comment when it succeeds, so finding "signer=...
    // meaning=reviewed" shows the statement was carried through intact.
    EXPECT_RAN(minisignVerify(signature, home + "yavlo.pub"), 0,
               "signer=Jane Doe meaning=reviewed");
    // Checked with the own key, which keygen placed among the trusted keys.
    const Ran ok = cli({"verify", data});
    EXPECT_EQ(ok.code, 0) << ok.err;
    // UTC time to the second with a trailing Z; the same pattern is used for the CLI's line and
    // for the trusted comment.
    const std::string time = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z";
    // The valid line must open the output, and the time must be followed by " (" and further
    // detail.
    EXPECT_TRUE(
        std::regex_search(ok.out, std::regex("^valid: reviewed by Jane Doe at " + time + " \\(")))
        << ok.out;
    // Reads the signature file as text and checks the exact trusted comment line, bounded by
    // newlines: signer, meaning, time, and a lowercase 64-digit hex SHA-256, in that order.
    const std::string trusted = yavlo::test::TempDir::readFile(signature);
    EXPECT_TRUE(std::regex_search(trusted, std::regex("\ntrusted comment: signer=Jane Doe "
                                                      "meaning=reviewed time=" +
                                                      time + " sha256=[0-9a-f]{64}\n")));

    changeOneByte();
    // After the change, verify reports "changed" and exits with 4, and minisign refuses the
    // signature too.
    EXPECT_RAN(cli({"verify", data}), 4, "changed: reviewed by Jane Doe");
    EXPECT_NE(minisignVerify(signature, home + "yavlo.pub").code, 0);
}

TEST_F(SigningCli, YavloVerifiesWhatMinisignSigns) {
    const std::string pub = dir.path("ms.pub"), key = dir.path("ms.key");
    ASSERT_EQ(runProgram({"minisign", "-G", "-W", "-p", pub, "-s", key}).code, 0);
    ASSERT_EQ(
        runProgram({"minisign", "-S", "-s", key, "-m", data, "-x", data + ".approved.minisig"})
            .code,
        0);
    // minisign's older form: the file's bytes signed, not their hash.
    ASSERT_EQ(runProgram({"minisign", "-S", "-l", "-s", key, "-m", data}).code, 0);
    // minisign's trusted comment names no signer, so the CLI can name only the key; its id text is
    // built here the same way so the lines can be matched. `.value->` assumes the key file parsed.
    const std::string id = yavlo::signing::keyIdText(
        yavlo::signing::readPublicKeyFile(dir.read("ms.pub")).value->keyId);

    // --pub names the key to check against, instead of the trusted keys folder.
    const Ran ok = cli({"verify", data, "--pub", pub});
    EXPECT_EQ(ok.code, 0) << ok.out << ok.err;
    EXPECT_NE(ok.out.find("valid: approved by key " + id), std::string::npos) << ok.out;
    // The legacy signature written without -x has no meaning in its name, and the CLI reports it
    // as "signed".
    EXPECT_NE(ok.out.find("valid: signed by key " + id), std::string::npos) << ok.out;

    changeOneByte();
    const Ran changed = cli({"verify", data, "--pub", pub});
    // Both the hashed and the legacy signature must see the changed byte, with exit code 4 as in
    // the first test.
    EXPECT_EQ(changed.code, 4);
    EXPECT_NE(changed.out.find("changed: approved"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("changed: signed"), std::string::npos) << changed.out;
}

// Exit codes as expected below: 1 for usage and key file errors, 4 for content that does not
// match, 5 for an unknown key, and 6 for a damaged signature file.
TEST_F(SigningCli, RefusalsNameTheirCause) {
    // Keys made elsewhere: nothing in the trusted keys folder.
    ASSERT_EQ(
        cli({"keygen", "--signer", "Jane Doe", "--no-password", "--out", dir.path("jane")}).code,
        0);
    ASSERT_EQ(cli({"keygen", "--signer", "Bob", "--no-password", "--out", dir.path("bob")}).code,
              0);
    const std::string janeKey = dir.path("jane/yavlo.key"), janePub = dir.path("jane/yavlo.pub");
    const std::string bobPub = dir.path("bob/yavlo.pub");
    const std::string signature = data + ".approved.minisig";

    // Before anything is signed, verify finds no signature and exits with 1.
    EXPECT_RAN(cli({"verify", data, "--pub", janePub}), 1, "has no signature");
    EXPECT_RAN(cli({"sign", data, "--meaning", "approved", "--key", dir.path("none.key")}), 1,
               "no secret key at " + dir.path("none.key"));
    EXPECT_RAN(cli({"sign", data, "--meaning", "../../approved", "--key", janeKey}), 1,
               "--meaning takes one word");
    EXPECT_FALSE(std::filesystem::exists(dir.path("approved.minisig")));

    ASSERT_EQ(cli({"sign", data, "--meaning", "approved", "--key", janeKey}).code, 0);
    EXPECT_RAN(cli({"verify", data, "--pub", janePub}), 0, "valid: approved by Jane Doe");
    // Signing the same meaning again fails without --force and leaves the first signature in
    // place.
    EXPECT_RAN(cli({"sign", data, "--meaning", "approved", "--key", janeKey}), 1,
               "exists already; --force replaces");

    // The wrong public key.
    EXPECT_RAN(cli({"verify", data, "--pub", bobPub}), 5, "unknown key: approved by Jane Doe at");
    EXPECT_RAN(cli({"verify", data, "--pub", bobPub}), 5, "is not among the trusted public keys");
    EXPECT_NE(minisignVerify(signature, bobPub).code, 0);

    // A signature of another file.
    const std::string other = dir.write("other.csv", "time,temperature\n");
    // Jane's signature copied under other.csv's expected name: the key matches but the content
    // does not, so the exit code is 4 and the message allows for a signature of another file.
    std::filesystem::copy_file(signature, other + ".approved.minisig");
    EXPECT_RAN(cli({"verify", other, "--pub", janePub}), 4, "or the signature is of another file");

    // A truncated signature file.
    const std::string whole = yavlo::test::TempDir::readFile(signature);
    // Half the bytes cut inside a line; the CLI reports the signature as damaged, exits with 6 and
    // shows the signature's path in parentheses.
    dir.write("cold.csv.approved.minisig", whole.substr(0, whole.size() / 2));
    EXPECT_RAN(cli({"verify", data, "--pub", janePub}), 6,
               "damaged: approved (" + signature + "): the signature file is truncated");
    EXPECT_NE(minisignVerify(signature, janePub).code, 0);

    // An unreadable public key is an error, not a key left out.
    dir.write("broken.pub", "untrusted comment: x\nRWQ=\n");
    // The file has both lines, but its key line does not decode to the required length; given with
    // --pub, this is exit 1 and the message states the 42 bytes expected.
    EXPECT_RAN(cli({"verify", data, "--pub", dir.path("broken.pub")}), 1,
               "the public key is not the base64 of 42 bytes");
}

// keygen writes the secret key with mode 0600 and refuses to overwrite it without --force. A
// refused --force run also leaves the old key byte for byte.
TEST_F(SigningCli, KeygenKeepsAnExistingKey) {
    ASSERT_EQ(cli({"keygen", "--signer", "Jane Doe", "--no-password"}).code, 0);
    const std::string key = dir.read("settings/yavlo.key");
    struct stat st {};
    ASSERT_EQ(::stat((home + "yavlo.key").c_str(), &st), 0);
    // Masks the permission bits only: owner read and write, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_RAN(cli({"keygen", "--signer", "Jane Doe", "--no-password"}), 1, "exists already");
    EXPECT_EQ(dir.read("settings/yavlo.key"), key);
    // The name is checked before anything is written, even with --force, since "=" would break the
    // statement's signer= field.
    EXPECT_RAN(cli({"keygen", "--signer", "Jane=Doe", "--no-password", "--force"}), 1,
               "the signer's name holds \"=\"");
    // Without --no-password, keygen reads a passphrase from standard input; a lone newline gives
    // an empty one, which is refused.
    EXPECT_RAN(cli({"keygen", "--signer", "Jane Doe", "--force"}, "\n"), 1,
               "the passphrase is empty");
    EXPECT_EQ(dir.read("settings/yavlo.key"), key);
    // Only a valid --force run replaces the key, and the fresh pair gives different bytes.
    EXPECT_EQ(cli({"keygen", "--signer", "Jane Doe", "--no-password", "--force"}).code, 0);
    EXPECT_NE(dir.read("settings/yavlo.key"), key);
}

// scrypt with minisign's own limits takes a few seconds per use; one key serves every step.
TEST_F(SigningCli, AnEncryptedKeyNeedsItsPassphraseAndMinisignReadsIt) {
    // The trailing newline ends the line read from standard input; minisign is given the same
    // string below.
    const std::string passphrase = "frost on the loading dock\n";
    ASSERT_EQ(cli({"keygen", "--signer", "Jane Doe"}, passphrase).code, 0);
    // Parsed back from disk to confirm the key is stored encrypted and that the passphrase text
    // appears nowhere in the file.
    const auto stored = yavlo::signing::readSecretKeyFile(dir.read("settings/yavlo.key"));
    ASSERT_TRUE(stored.value) << stored.error;
    EXPECT_TRUE(stored.value->encrypted);
    EXPECT_EQ(dir.read("settings/yavlo.key").find("frost"), std::string::npos);

    // The passphrase without its last word: exit 1, and no signature file is created.
    const Ran wrong = cli({"sign", data, "--meaning", "approved"}, "frost on the loading\n");
    EXPECT_RAN(wrong, 1, "wrong passphrase for the secret key");
    // Everything printed before the message must be exactly the program prefix and the key path,
    // so none of the typed passphrase reaches stdout or stderr.
    EXPECT_EQ(wrong.out + wrong.err.substr(0, wrong.err.find("wrong")),
              "yavlo-cli: " + home + "yavlo.key: "); // the passphrase is never echoed
    EXPECT_FALSE(std::filesystem::exists(data + ".approved.minisig"));

    EXPECT_RAN(cli({"sign", data, "--meaning", "approved"}, passphrase), 0, "approved by Jane Doe");
    EXPECT_EQ(minisignVerify(data + ".approved.minisig", home + "yavlo.pub").code, 0);
    // minisign opens the same encrypted key with the same passphrase and signs under the meaning
    // "checked".
    ASSERT_EQ(runProgram({"minisign", "-S", "-s", home + "yavlo.key", "-m", data, "-x",
                          data + ".checked.minisig"},
                         passphrase)
                  .code,
              0);
    // Without --pub, verify uses the trusted keys, where keygen placed this key, and both
    // signatures must be valid.
    const Ran both = cli({"verify", data});
    EXPECT_EQ(both.code, 0) << both.out << both.err;
    EXPECT_NE(both.out.find("valid: approved by Jane Doe"), std::string::npos) << both.out;
    // minisign's trusted comment names no signer: the key's comment does.
    EXPECT_NE(both.out.find("valid: checked by Jane Doe"), std::string::npos) << both.out;
}

// Typed on a terminal, the passphrase is not echoed; Ctrl+C at the prompt ends the program and
// gives the terminal its echo back.
TEST_F(SigningCli, CtrlCAtThePassphrasePromptGivesTheTerminalItsEchoBack) {
    // A pseudo-terminal pair gives the child a real terminal; O_NOCTTY keeps the master from
    // becoming the test's own controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    // Built before fork because putenv keeps the pointer it is given, so the string must stay
    // alive until execl.
    const std::string homeVariable = "YAVLO_HOME=" + home;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, setsid makes a session leader, so TIOCSCTTY can make the slave its controlling
    // terminal; that is what lets the interrupt byte written to the master reach it as SIGINT.
    if (child == 0) {
        // A session of its own with the terminal as its controlling one, as in a shell.
        ::setsid();
        const int slave = ::open(terminal.c_str(), O_RDWR);
        ::ioctl(slave, TIOCSCTTY, 0);
        // Standard input, output and error all go to the terminal.
        for (const int fd : {0, 1, 2}) ::dup2(slave, fd);
        ::putenv(const_cast<char*>(homeVariable.c_str()));
        ::execl(YAVLO_CLI_PATH, YAVLO_CLI_PATH, "keygen", "--signer", "Jane Doe", nullptr);
        ::_exit(127);
    }
    // Wait for the prompt, then read the terminal's settings while the prompt is up.
    std::string shown;
    // Up to 200 polls of 50 ms each, about ten seconds, collecting output until the prompt
    // appears.
    for (int waited = 0; shown.find("Passphrase") == std::string::npos && waited < 200; ++waited) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buffer[256];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ASSERT_NE(shown.find("Passphrase"), std::string::npos) << shown;
    // The attributes are read through the master while the child is waiting at the prompt, and
    // ECHO must be off.
    termios during{};
    ::tcgetattr(master, &during);
    EXPECT_EQ(during.c_lflag & ECHO, 0u);

    // With the terminal's default settings, the line discipline turns this byte into SIGINT for
    // the child's foreground process group.
    ASSERT_EQ(::write(master, "\x03", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must end by SIGINT itself, not by a normal exit with a code.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    termios after{};
    ::tcgetattr(master, &after);
    // Echo is back on after the child has died, and the interrupted keygen left no key file.
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    EXPECT_FALSE(std::filesystem::exists(home + "yavlo.key"));
    ::close(master);
}

} // namespace
