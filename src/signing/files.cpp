/*
 * Reads and writes key files and ".minisig" signature files, and checks a file against the
 * signatures stored beside it. Secret key bytes pass through sodium_memzero once they are parsed
 * or written. A signature for NAME with meaning WORD is stored as NAME.WORD.minisig.
 * checkFileSignatures reads the file once into a Content, uses findSignatureFiles to list the
 * candidates, and classifies each one with checkSignatureFile against keys from loadTrustedKeys.
 * Failures come back as error texts or fields, not as exceptions.
 */
#include "signing/files.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/files/replacingfile.h"

namespace yavlo::signing {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSignatureSuffix = ".minisig";

// Stops at the first step that fails, and the error text comes from out.error().
bool writeFile(const std::string& path, const std::string& bytes, std::string& error) {
    files::ReplacingFile out;
    if (out.open(path) && out.write(bytes) && out.commit()) return true;
    error = "cannot write " + path + ": " + out.error();
    return false;
}

// The file name's meaning: WORD of NAME.WORD.minisig, empty for NAME.minisig.
std::string meaningOfName(const std::string& signatureName, const std::string& fileName) {
    // Expects signatureName to be fileName, then a dot, then something ending in the suffix. For
    // "d.csv.cal.minisig" and "d.csv": start is 6 and end is 17 - 8 = 9, giving "cal". For
    // "d.csv.minisig", end is 5, which is not past start, so the result is empty.
    const std::size_t start = fileName.size() + 1;
    const std::size_t end = signatureName.size() - kSignatureSuffix.size();
    return end > start ? signatureName.substr(start, end - start) : std::string();
}

} // namespace

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    std::error_code ec;
    // A folder is rejected up front with its own message.
    if (fs::is_directory(path, ec)) {
        error = path + " is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string read;
    char block[1 << 16];
    // Reads in 64 KiB blocks. The gcount() test lets the last short block through, even though
    // read() reports failure for it.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        read.append(block, static_cast<std::size_t>(in.gcount()));
    // bytes receives whatever was read, even when the check below then reports a failure.
    bytes = std::move(read);
    // The eof and fail bits set by the final short read are normal; only bad() marks a read error.
    if (in.bad()) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

Parsed<SecretKeyFile> loadSecretKeyFile(const std::string& path) {
    Parsed<SecretKeyFile> r;
    std::error_code ec;
    // A missing key gets its own message, which says how to make one.
    if (!fs::exists(path, ec)) {
        r.error = "no secret key at " + path + " (make one with yavlo-cli keygen)";
        return r;
    }
    std::string bytes;
    if (!readWholeFile(path, bytes, r.error)) return r;
    r = readSecretKeyFile(bytes);
    // The raw file text holds the secret key, so it is wiped once it is parsed, whether or not
    // parsing succeeded.
    sodium_memzero(bytes.data(), bytes.size());
    if (!r.value) r.error = path + ": " + r.error;
    return r;
}

Parsed<PublicKeyFile> loadPublicKeyFile(const std::string& path) {
    Parsed<PublicKeyFile> r;
    std::string bytes;
    if (!readWholeFile(path, bytes, r.error)) return r;
    r = readPublicKeyFile(bytes);
    if (!r.value) r.error = path + ": " + r.error;
    return r;
}

bool writeKeyPair(const std::string& folder, const KeyPair& pair, bool replace,
                  std::string& error) {
    // The paths are plain concatenation, with no separator added after folder.
    const std::string secretPath = folder + kSecretKeyFileName;
    const std::string publicPath = folder + kPublicKeyFileName;
    std::error_code ec;
    for (const std::string& path : {secretPath, publicPath}) {
        // symlink_status makes a dangling link count as existing. Both paths are checked before
        // anything is written, so a refusal leaves neither file touched.
        if (!replace && fs::exists(fs::symlink_status(path, ec))) {
            error = path + " exists already";
            return false;
        }
    }
    // The error stays in ec. A folder that cannot be made shows up as the write's failure below.
    if (!folder.empty()) fs::create_directories(folder, ec);
    std::string secret = writeSecretKeyFile(pair.secretKey);
    files::ReplacingFile out;
    // The secret key is never readable by others, not even while it is written, and a replaced
    // key's looser mode is not carried over.
    const bool opened = out.open(secretPath, files::Existing::Replace, files::Readers::OwnerOnly);
    const bool written = opened && out.write(secret) && out.commit();
    // The text is wiped on both outcomes.
    sodium_memzero(secret.data(), secret.size());
    if (!written) {
        error = "cannot write " + secretPath + ": " + out.error();
        return false;
    }
    // The public key is written only after the secret key succeeded. If this write fails, the new
    // secret key file remains.
    return writeFile(publicPath, writePublicKeyFile(pair.publicKey), error);
}

std::string trustPublicKey(const std::string& trustedFolder, const PublicKeyFile& key,
                           std::string& error) {
    std::error_code ec;
    fs::create_directories(trustedFolder, ec);
    // The file is named after the key id, so trusting the same key again rewrites the same file.
    // An empty return means failure, with the reason in error.
    const std::string path = (fs::path(trustedFolder) / (keyIdText(key.keyId) + ".pub")).string();
    return writeFile(path, writePublicKeyFile(key), error) ? path : std::string();
}

std::string signaturePath(const std::string& file, const std::string& meaning) {
    // ("d.csv", "cal") gives "d.csv.cal.minisig".
    return file + "." + meaning + std::string(kSignatureSuffix);
}

SignOutcome signFile(const std::string& file, const std::string& meaning, const SecretKey& key,
                     bool replace, std::chrono::system_clock::time_point now) {
    SignOutcome r;
    r.path = signaturePath(file, meaning);
    std::error_code ec;
    // alreadySigned lets the caller tell an existing signature from other failures.
    if (!replace && fs::exists(fs::symlink_status(r.path, ec))) {
        r.alreadySigned = true;
        r.error = r.path + " exists already";
        return r;
    }
    std::string bytes;
    if (!readWholeFile(file, bytes, r.error)) return r;
    const Content content(std::move(bytes));
    // The statement binds the signer, meaning, time and SHA-256 of the content; the last field is
    // left empty.
    const Statement statement{key.signer, meaning, utcTimeText(now), content.sha256, {}};
    const SignatureFile sig = makeSignature(key, content, statementText(statement),
                                            "yavlo signature, " + meaning + " by " + key.signer);
    r.ok = writeFile(r.path, writeSignatureFile(sig), r.error);
    return r;
}

std::vector<TrustedKey> loadTrustedKeys(const std::string& folder,
                                        std::vector<std::string>& problems) {
    std::vector<TrustedKey> keys;
    std::error_code ec;
    // A missing folder yields no keys and no problem.
    if (!fs::is_directory(folder, ec)) return keys;
    std::vector<fs::path> paths;
    // Only regular files ending in ".pub" count, and an error while iterating simply ends the
    // listing.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".pub" && entry.is_regular_file(ec))
            paths.push_back(entry.path());
    // Sorting fixes the key order, which decides which of several keys sharing an id
    // checkSignatureFile tries first.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        Parsed<PublicKeyFile> read = loadPublicKeyFile(path.string());
        // A broken key file is reported and skipped; the other keys still load.
        if (!read.value) {
            problems.push_back(read.error);
            continue;
        }
        const std::string signer = signerOfComment(read.value->comment);
        keys.push_back({std::move(*read.value), path.string(), signer});
    }
    return keys;
}

const char* statusWord(SignatureStatus status) {
    switch (status) {
    case SignatureStatus::Valid:
        return "valid";
    case SignatureStatus::Changed:
        return "changed";
    case SignatureStatus::UnknownKey:
        return "unknown key";
    case SignatureStatus::OtherSigner:
        return "other signer";
    case SignatureStatus::Damaged:
        return "damaged";
    }
    // Reached only for a value outside the named enumerators.
    return "damaged";
}

std::vector<std::string> findSignatureFiles(const std::string& file) {
    std::vector<std::string> found;
    const fs::path target(file);
    const std::string name = target.filename().string();
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string suffix(kSignatureSuffix);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string entryName = entry.path().filename().string();
        if (entryName != name + suffix) {
            // The length test requires at least one meaning character between "NAME." and the
            // suffix.
            if (entryName.size() <= name.size() + 1 + suffix.size() ||
                entryName.compare(0, name.size() + 1, name + ".") != 0 ||
                entryName.compare(entryName.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::string meaning = meaningOfName(entryName, name);
            // d.csv.bak.minisig beside d.csv.bak is that file's signature, not d.csv's.
            if (!isValidMeaning(meaning) || fs::exists(folder / (name + "." + meaning), ec))
                continue;
        }
        // The path is built from the caller's parent path, not from folder, so "d.csv" yields
        // "d.csv.cal.minisig" rather than "./d.csv.cal.minisig".
        if (entry.is_regular_file(ec)) found.push_back((target.parent_path() / entryName).string());
    }
    // The sort gives a fixed order, which the later stable_sort by time keeps for equal times.
    std::sort(found.begin(), found.end());
    return found;
}

SignatureCheck checkSignatureFile(const std::string& path, const Content& content,
                                  const std::string& fileName,
                                  const std::vector<TrustedKey>& keys) {
    SignatureCheck c;
    c.path = path;
    const std::string nameMeaning = meaningOfName(fs::path(path).filename().string(), fileName);
    c.meaning = nameMeaning;
    std::string bytes, error;
    if (!readWholeFile(path, bytes, error)) {
        c.reason = error;
        return c;
    }
    const Parsed<SignatureFile> read = readSignatureFile(bytes);
    if (!read.value) {
        c.reason = read.error;
        return c;
    }
    const SignatureFile& sig = *read.value;
    c.keyId = keyIdText(sig.keyId);
    c.trustedComment = sig.trustedComment;
    const std::optional<Statement> statement = readStatement(sig.trustedComment);
    if (statement) {
        c.signer = statement->signer;
        // The meaning in the file name is the fallback; a non-empty meaning in the statement
        // replaces it.
        c.meaning = statement->meaning.empty() ? nameMeaning : statement->meaning;
        c.time = statement->time;
    }

    const TrustedKey* match = nullptr;
    SignatureMatch result = SignatureMatch::CommentAltered;
    // Several trusted keys may share an id. Each one is tried until a result other than
    // CommentAltered appears. If none gives one, match is the last key with that id.
    for (const TrustedKey& key : keys) {
        if (key.key.keyId != sig.keyId) continue;
        match = &key;
        result = matchSignature(sig, key.key.key, content);
        if (result != SignatureMatch::CommentAltered) break;
    }
    // An unknown key is reported before anything is said about the content.
    if (!match) {
        c.status = SignatureStatus::UnknownKey;
        c.reason = "signed with key " + c.keyId + ", which is not among the trusted public keys";
        return c;
    }
    c.keyPath = match->path;
    // The signer shown comes from the statement, then from the key's signer, then falls back to
    // "key ID".
    if (c.signer.empty()) c.signer = match->signer.empty() ? "key " + c.keyId : match->signer;
    // The checks run in a fixed order: an altered comment, then different content, then a stated
    // hash mismatch, then a signer mismatch. Valid needs all four to pass.
    if (result == SignatureMatch::CommentAltered) {
        c.status = SignatureStatus::Damaged;
        c.reason = "the signature file was altered: its trusted comment or signature is not "
                   "the key's";
        return c;
    }
    if (result == SignatureMatch::ContentDiffers) {
        c.status = SignatureStatus::Changed;
        c.reason = "the file was changed after it was signed, or the signature is of another file";
        // The statement's file name is added only when it names a different file.
        if (statement && !statement->fileName.empty() && statement->fileName != fileName)
            c.reason += " (it names " + statement->fileName + ")";
        return c;
    }
    // The signature matched the bytes, yet its statement claims another hash.
    if (statement && !statement->sha256.empty() && statement->sha256 != content.sha256) {
        c.status = SignatureStatus::Damaged;
        c.reason = "the signature states another SHA-256 than the signed bytes have";
        return c;
    }
    // Signers are compared only when both the key and the statement name one.
    if (!match->signer.empty() && statement && !statement->signer.empty() &&
        statement->signer != match->signer) {
        c.status = SignatureStatus::OtherSigner;
        c.reason = "the signature names " + statement->signer + ", but the key is " +
                   match->signer + "'s (" + match->path + ")";
        return c;
    }
    c.status = SignatureStatus::Valid;
    return c;
}

FileSignatures checkFileSignatures(const std::string& file, const std::vector<TrustedKey>& keys) {
    FileSignatures r;
    std::string bytes;
    // If the file cannot be read, only the error is set and no signature is checked.
    if (!readWholeFile(file, bytes, r.error)) return r;
    const Content content(std::move(bytes));
    const std::string name = fs::path(file).filename().string();
    for (const std::string& path : findSignatureFiles(file))
        r.signatures.push_back(checkSignatureFile(path, content, name, keys));
    std::stable_sort(r.signatures.begin(), r.signatures.end(),
                     [](const SignatureCheck& a, const SignatureCheck& b) {
                         // Signatures with a time come before those without, and times are
                         // compared as strings. Two untimed entries compare equal, so they keep
                         // their path order.
                         if (a.time.empty() != b.time.empty()) return b.time.empty();
                         return a.time < b.time;
                     });
    return r;
}

} // namespace yavlo::signing
