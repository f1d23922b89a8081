/*
 * Implements keygen, sign and verify. runSigningCommand starts libsodium, parses the arguments
 * into one SigningOptions and hands it to one of three handlers, each returning an exit code and
 * reporting failures through fail on standard error. keygen reads a passphrase (twice on a
 * terminal), writes a key pair and, in the settings folder, trusts its own public key. sign opens
 * a secret key and signs one file; verify gathers public keys from --pub and the trusted-keys
 * folder and checks every signature of the file. sign and verify then record the result through
 * auditSigning, and Passphrase::read shares savedTerminal with the signal handler that restores
 * echo.
 */
#include "cli/signingcommands.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <csignal>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/recorder.h"
#include "cli/commands.h"
#include "core/config/configpaths.h"
#include "signing/files.h"

namespace yavlo::cli {

namespace {

namespace fs = std::filesystem;
using namespace yavlo::signing;

// Filled by parse: signer, out and noPassword only for keygen, meaning and key only for sign,
// publicKeys only for verify; files holds every argument that does not start with "--".
struct SigningOptions {
    bool audit = true;
    std::vector<std::string> files;
    std::optional<std::string> signer, meaning, out, key;
    std::vector<std::string> publicKeys;
    bool noPassword = false, force = false;
};

// Returns kUsage, so a bad passphrase, a missing key or a failed signing exits with the same code
// as a usage error.
int fail(const std::string& message) {
    std::fprintf(stderr, "yavlo-cli: %s\n", message.c_str());
    return kUsage;
}

// The secret key file and the trusted-keys folder are looked for under this folder by joining
// their names onto it.
std::string settingsFolder() {
    return config::resolveConfigPaths(QCoreApplication::applicationDirPath().toStdString(),
                                      shippedDefaultsDir())
        .folder;
}

// Text from a file shown on a terminal: control characters cannot move the cursor or recolour.
std::string printable(const std::string& text) {
    // Each byte below 0x20 and DEL becomes '?', e.g. an escape byte before "[31m" turns into
    // "?[31m"; the unsigned cast keeps bytes of 0x80 and above, so UTF-8 names stay readable.
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

// The terminal's settings while a passphrase is typed without echo: an interrupt (Ctrl+C) or
// termination puts them back before the program ends, so the shell does not stay silent.
termios savedTerminal{};

// Only tcsetattr and write are used before the handler is reset, both usable inside a signal
// handler; re-raising with the default action ends the process with that signal's usual status.
extern "C" void restoreTerminalAndDie(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    // The typed Enter was never echoed, so the shell prompt would otherwise continue on the
    // passphrase line.
    const char newline = '\n';
    (void)!::write(STDERR_FILENO, &newline, 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A passphrase in one fixed buffer that is wiped when it goes: never echoed, logged or stored.
class Passphrase {
public:
    Passphrase() = default;
    // Copying is forbidden so the secret exists in one buffer only, the one the destructor wipes.
    Passphrase(const Passphrase&) = delete;
    Passphrase& operator=(const Passphrase&) = delete;
    // Wipes the whole buffer, not just size_ bytes, so bytes of a longer earlier passphrase are
    // cleared too.
    ~Passphrase() { sodium_memzero(text_, sizeof text_); }

    // Borrows text_: the view is valid only while this object lives and until the next read.
    std::string_view view() const { return {text_, size_}; }
    bool operator==(const Passphrase& other) const {
        // Lengths are compared first; sodium_memcmp then compares the bytes in constant time.
        return size_ == other.size_ && sodium_memcmp(text_, other.text_, size_) == 0;
    }

    // One line from the terminal without echo, or from standard input when it is not one.
    bool read(const char* prompt, std::string& error) {
        // Reset so a second read on the same object starts empty.
        size_ = 0;
        const bool terminal = ::isatty(STDIN_FILENO) == 1;
        termios saved{};
        // Indexed by signal number, so the handlers that were in place can be put back after
        // reading.
        struct sigaction previous[NSIG] {};
        if (terminal) {
            ::tcgetattr(STDIN_FILENO, &saved);
            // Kept in the global because the signal handler cannot reach this local copy.
            savedTerminal = saved;
            struct sigaction restore {};
            restore.sa_handler = restoreTerminalAndDie;
            ::sigemptyset(&restore.sa_mask);
            for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
                ::sigaction(sig, &restore, &previous[sig]);
            termios quiet = saved;
            // Only ECHO is cleared; canonical mode stays, so the line is still edited by the
            // terminal and arrives when Enter is pressed.
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
            // Asked once nothing typed can show any more.
            std::fputs(prompt, stderr);
            std::fflush(stderr);
        }
        bool ended = false, tooLong = false;
        char c = 0;
        // One byte at a time until a newline; end of input (0) or an error (-1) also ends the
        // loop, leaving ended false.
        while (::read(STDIN_FILENO, &c, 1) == 1) {
            if (c == '\n') {
                ended = true;
                break;
            }
            // Bytes past 1024 are dropped but the loop still reads to the end of the line, so the
            // rest cannot spill into a later read.
            if (size_ < sizeof text_)
                text_[size_++] = c;
            else
                tooLong = true;
        }
        // Clears the stack copy of the last byte read.
        c = 0;
        if (terminal) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
            for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
                ::sigaction(sig, &previous[sig], nullptr);
            // Moves past the prompt line, since the newline typed was not echoed.
            std::fputc('\n', stderr);
        }
        // Drops a carriage return from CRLF input, e.g. piped "pw\r\n" gives "pw".
        if (size_ > 0 && text_[size_ - 1] == '\r') text_[--size_] = 0;
        // Checked in this order: overlong first, then end of input with nothing read, then a bare
        // Enter giving an empty line.
        if (tooLong)
            error = "the passphrase is longer than " + std::to_string(sizeof text_) + " bytes";
        else if (!ended && size_ == 0)
            error = "no passphrase was given on standard input";
        else if (size_ == 0)
            error = "the passphrase is empty";
        else
            return true;
        return false;
    }

private:
    // A fixed buffer, so no reallocation leaves copies of the passphrase on the heap.
    char text_[1024] = {};
    std::size_t size_ = 0;
};

// The signed file in the audit trail: its path and its bytes' SHA-256 (the record's hash when
// it is a data file as filed).
archive::AuditObject signedFile(const std::string& file) {
    // Made absolute so the audit trail names the file independently of the working directory.
    const QString path = QFileInfo(QString::fromStdString(file)).absoluteFilePath();
    QFile f(path);
    QString sha256;
    // When the file cannot be opened the hash stays empty and the entry is still written with the
    // path.
    if (f.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&f);
        sha256 = QString::fromLatin1(hash.result().toHex());
    }
    return {{}, sha256, path};
}

// A fault of the archive never changes what signing or verifying did: it is only said.
void auditSigning(const SigningOptions& o, archive::AuditAction action,
                  const QJsonObject& details) {
    // audit is false under --no-archive.
    if (!o.audit) return;
    archive::Recorder recorder(QStringLiteral("yavlo-cli"));
    // files has exactly one entry here, since parse requires one FILE for sign and verify.
    if (!recorder.audit(action, signedFile(o.files.front()), details))
        std::fprintf(stderr, "yavlo-cli: warning: %s\n", recorder.message().toUtf8().constData());
}

// Arguments not starting with "--" are files, e.g. "sign data.yv --meaning approved" gives files
// [data.yv] and meaning "approved". A repeated option overwrites the earlier value, except --pub,
// which accumulates; a value option takes the next argument even if it starts with "--".
bool parse(const QString& command, const QStringList& args, SigningOptions& o, std::string& error) {
    for (int i = 0; i < args.size(); ++i) {
        const std::string a = args[i].toStdString();
        if (a.rfind("--", 0) != 0) {
            o.files.push_back(a);
            continue;
        }
        if (a == "--no-password" && command == "keygen") {
            o.noPassword = true;
            continue;
        }
        // --force is accepted for keygen and sign, every command but verify.
        if (a == "--force" && command != "verify") {
            o.force = true;
            continue;
        }
        // Stays null only for verify's --pub, whose value goes into publicKeys.
        std::optional<std::string>* target = nullptr;
        if (command == "keygen" && a == "--signer")
            target = &o.signer;
        else if (command == "keygen" && a == "--out")
            target = &o.out;
        else if (command == "sign" && a == "--meaning")
            target = &o.meaning;
        else if (command == "sign" && a == "--key")
            target = &o.key;
        else if (command != "verify" || a != "--pub")
            return error = "bad option for " + command.toStdString() + ": " + a, false;
        // An option given last with nothing after it.
        if (i + 1 >= args.size()) return error = a + " needs a value", false;
        const std::string value = args[++i].toStdString();
        if (target)
            *target = value;
        else
            o.publicKeys.push_back(value);
    }
    // Required options are checked only after the loop, so their order on the command line does
    // not matter.
    if (command == "keygen") {
        if (!o.files.empty()) return error = "unexpected argument: " + o.files.front(), false;
        if (!o.signer) return error = "keygen needs --signer NAME", false;
    } else {
        if (o.files.size() != 1) return error = command.toStdString() + " needs one FILE", false;
        if (command == "sign" && !o.meaning) return error = "sign needs --meaning WORD", false;
    }
    return true;
}

int keygen(const SigningOptions& o) {
    // An empty text means the name is usable.
    if (const std::string problem = signerNameProblem(*o.signer); !problem.empty())
        return fail(problem);
    // Without --out the keys go to the settings folder, and only then is the new public key also
    // trusted.
    const bool inSettings = !o.out;
    std::string folder = inSettings ? settingsFolder() : *o.out;
    // Adds a separator so names can be appended, e.g. "--out keys" gives "keys/"; an empty folder
    // stays empty, making the names relative to the working directory.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::error_code ec;
    // symlink_status makes a dangling symlink count as existing; with ec, a failed check reads as
    // not existing.
    for (const char* name : {kSecretKeyFileName, kPublicKeyFileName})
        if (!o.force && fs::exists(fs::symlink_status(folder + name, ec)))
            return fail(folder + name +
                        " exists already; --force replaces the key pair (signatures made with "
                        "the old key then need the old public key to be checked)");

    std::optional<KeyPair> pair;
    if (o.noPassword) {
        pair = makeKeyPair(*o.signer, std::nullopt);
    } else {
        Passphrase first, second;
        std::string error;
        if (!first.read("Passphrase for the new key: ", error)) return fail(error);
        // Confirmation is asked only on a terminal; piped input gives a single line.
        if (::isatty(STDIN_FILENO) == 1) {
            if (!second.read("The same passphrase again: ", error)) return fail(error);
            if (!(first == second)) return fail("the two passphrases differ");
        }
        std::fputs("Protecting the key with the passphrase (a few seconds)...\n", stderr);
        // first and second are wiped when this block ends, after the key pair has been made.
        pair = makeKeyPair(*o.signer, first.view());
    }
    std::string error;
    if (!writeKeyPair(folder, *pair, o.force, error)) return fail(error);
    // One's own signatures are checked with one's own key.
    if (inSettings &&
        trustPublicKey(folder + kTrustedKeysFolderName, pair->publicKey, error).empty())
        return fail(error);
    std::printf("key %s of %s: %s%s (secret, keep it to yourself), %s%s (public, give it to "
                "those who check your signatures)\n",
                keyIdText(pair->publicKey.keyId).c_str(), o.signer->c_str(), folder.c_str(),
                kSecretKeyFileName, folder.c_str(), kPublicKeyFileName);
    return kOk;
}

// Checks the meaning, the file and an existing signature before any key is opened, so a passphrase
// is asked only when signing can go ahead.
int sign(const SigningOptions& o) {
    const std::string& file = o.files.front();
    if (!isValidMeaning(*o.meaning))
        return fail("--meaning takes one word of letters, digits and hyphens (at most 40), "
                    "such as reviewed or approved");
    std::error_code ec;
    // is_regular_file follows symlinks; an error reading the path counts as no file.
    if (!fs::is_regular_file(file, ec)) return fail("no file to sign at " + file);
    const std::string target = signaturePath(file, *o.meaning);
    // The check is on the path signaturePath gives for this file and meaning.
    if (!o.force && fs::exists(fs::symlink_status(target, ec)))
        return fail(target + " exists already; --force replaces that signature");

    // --key overrides the secret key in the settings folder.
    const std::string keyPath = o.key ? *o.key : settingsFolder() + kSecretKeyFileName;
    const Parsed<SecretKeyFile> stored = loadSecretKeyFile(keyPath);
    if (!stored.value) return fail(stored.error);
    OpenedKey opened;
    // A key made with --no-password is opened without asking anything.
    if (stored.value->encrypted) {
        Passphrase passphrase;
        std::string error;
        const std::string prompt = "Passphrase of " + keyPath + ": ";
        if (!passphrase.read(prompt.c_str(), error)) return fail(error);
        opened = openSecretKey(*stored.value, passphrase.view());
    } else {
        opened = openSecretKey(*stored.value, {});
    }
    if (!opened.key) return fail(keyPath + ": " + opened.error);
    // A signature needs the signer's name, which a key pair from keygen carries.
    if (opened.key->signer.empty())
        return fail(keyPath + " names no signer; make a key pair with yavlo-cli keygen --signer "
                              "NAME");
    const SignOutcome r =
        signFile(file, *o.meaning, *opened.key, o.force, std::chrono::system_clock::now());
    if (!r.ok) return fail(r.error);
    std::printf("%s: %s by %s, %s\n", r.path.c_str(), o.meaning->c_str(),
                opened.key->signer.c_str(), keyIdText(opened.key->keyId).c_str());
    // Written only after signing succeeded.
    auditSigning(o, archive::AuditAction::Sign,
                 {{"signer", QString::fromStdString(opened.key->signer)},
                  {"meaning", QString::fromStdString(*o.meaning)},
                  {"key", QString::fromStdString(keyIdText(opened.key->keyId))},
                  {"signature", QString::fromStdString(r.path)}});
    return kOk;
}

// Keys from --pub come first, then the trusted-keys folder; an unreadable --pub file stops verify,
// while an unusable trusted key is only warned about.
int verify(const SigningOptions& o) {
    const std::string& file = o.files.front();
    std::vector<TrustedKey> keys;
    for (const std::string& path : o.publicKeys) {
        Parsed<PublicKeyFile> read = loadPublicKeyFile(path);
        if (!read.value) return fail(read.error);
        const std::string signer = signerOfComment(read.value->comment);
        keys.push_back({std::move(*read.value), path, signer});
    }
    std::vector<std::string> problems;
    for (TrustedKey& key : loadTrustedKeys(settingsFolder() + kTrustedKeysFolderName, problems))
        keys.push_back(std::move(key));
    for (const std::string& p : problems)
        std::fprintf(stderr, "warning: trusted key left out: %s\n", printable(p).c_str());

    const FileSignatures result = checkFileSignatures(file, keys);
    if (!result.error.empty()) return fail(result.error);
    // A file with no signature exits with kUsage, which the usage text documents as 1.
    if (result.signatures.empty()) {
        std::fprintf(stderr, "yavlo-cli: %s has no signature (no %s.minisig or %s.WORD.minisig)\n",
                     file.c_str(), file.c_str(), file.c_str());
        return kUsage;
    }
    bool changed = false, damaged = false, untrusted = false;
    QJsonArray verdicts;
    for (const SignatureCheck& c : result.signatures) {
        verdicts.append(QJsonObject{{"signature", QString::fromStdString(c.path)},
                                    {"status", QString::fromLatin1(statusWord(c.status))},
                                    {"signer", QString::fromStdString(c.signer)},
                                    {"meaning", QString::fromStdString(c.meaning)},
                                    {"time", QString::fromStdString(c.time)}});
        // Built from the status word, the meaning or "signed", then " by " signer and " at " time
        // when known, the signature path and key id in brackets, and the reason when the status is
        // not Valid.
        std::string line = std::string(statusWord(c.status)) + ": ";
        line += c.meaning.empty() ? std::string("signed") : c.meaning;
        if (!c.signer.empty()) line += " by " + c.signer;
        if (!c.time.empty()) line += " at " + c.time;
        line += " (" + c.path + (c.keyId.empty() ? "" : ", key " + c.keyId) + ")";
        if (c.status != SignatureStatus::Valid) line += ": " + c.reason;
        // Signer, meaning, time and reason come from signature files, so control characters are
        // replaced before printing.
        std::printf("%s\n", printable(line).c_str());
        changed |= c.status == SignatureStatus::Changed;
        damaged |= c.status == SignatureStatus::Damaged;
        untrusted |=
            c.status == SignatureStatus::UnknownKey || c.status == SignatureStatus::OtherSigner;
    }
    // The verdicts are recorded before the exit code is chosen, so every checked outcome is
    // audited.
    auditSigning(o, archive::AuditAction::Verify, {{"signatures", verdicts}});
    // Precedence is changed, then damaged, then untrusted: one Changed and one UnknownKey
    // signature exit with kSignatureChanged (4).
    if (changed) return kSignatureChanged;
    if (damaged) return kSignatureDamaged;
    if (untrusted) return kSignatureUntrusted;
    return kOk;
}

} // namespace

bool isSigningCommand(const QString& command) {
    return command == "keygen" || command == "sign" || command == "verify";
}

int runSigningCommand(const QString& command, const QStringList& args, bool audit) {
    // sodium_init returns a negative value only when the library cannot start.
    if (sodium_init() < 0) return fail("the cryptography library cannot start");
    SigningOptions o;
    o.audit = audit;
    std::string error;
    if (!parse(command, args, o, error)) {
        // The usage text follows the error, unlike the failures inside the handlers.
        std::fprintf(stderr, "yavlo-cli: %s\n%s", error.c_str(), signingUsage());
        return kUsage;
    }
    if (command == "keygen") return keygen(o);
    if (command == "sign") return sign(o);
    // Anything that is neither keygen nor sign runs as verify.
    return verify(o);
}

const char* signingUsage() {
    return "  yavlo-cli keygen --signer NAME [--no-password] [--out DIR] [--force]\n"
           "  yavlo-cli sign FILE --meaning WORD [--key PATH] [--force]\n"
           "  yavlo-cli verify FILE [--pub PATH ...]\n"
           "exit codes of verify: 0 every signature valid, 1 no signature or an error,\n"
           "            4 a signature does not match (the file changed after signing),\n"
           "            6 a signature file is damaged or altered, 5 a signature by a key\n"
           "            that is not trusted or that names another signer (the first of\n"
           "            4, 6, 5 that applies)\n";
}

} // namespace yavlo::cli
