// Signing and checking a full data file (16000 samples), and opening a passphrase-protected key
// with minisign's scrypt limits.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "signing/files.h"

namespace {

using namespace yavlo::signing;
namespace fs = std::filesystem;

// Folder gives each process its own scratch folder, named by its process id, and removes it with
// all its files when the benchmark returns.
struct Folder {
    fs::path dir = fs::temp_directory_path() / ("yavlo-signing-bench-" + std::to_string(getpid()));
    Folder() { fs::create_directories(dir); }
    ~Folder() { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
};

// A type-1 data file of 16000 samples a minute apart (about 550 KB).
std::string writeRecord(const Folder& folder) {
    // The header lines end in CR LF like the sample lines, which are written in binary mode below
    // so nothing is translated.
    std::string text = "   #1\r\nDate: 2026-12-14\r\nID= BENCH\r\nSample_Rate= 00:01:00\r\n"
                       "Total_Records= 16000\r\nUnit: C\r\n";
    char line[96];
    for (int i = 0; i < 16000; ++i) {
        // Times start at 600 minutes (10:00 on the 5th) and advance a minute per sample; the day
        // is 5 + minutes / 1440, so the last sample, at 16599 minutes, falls on the 16th.
        const int minutes = 600 + i;
        // Example: i=1 gives 20.0 + 5.0 * 37 / 200 = 20.925, written as "    2  2027-01-05
        // 10:01:00   20.9 ".
        std::snprintf(line, sizeof line, "%5d  2027-01-%02d %02d:%02d:00  %5.1f \r\n", i + 1,
                      5 + minutes / 1440, minutes / 60 % 24, minutes % 60,
                      20.0 + 5.0 * ((i * 37) % 200) / 200.0);
        text += line;
    }
    const std::string path = folder.path("record.txt");
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

SecretKey openedKey(const KeyPair& pair) {
    // The key was made without a passphrase, so it is opened with an empty one; the result's key
    // is dereferenced directly, which requires the opening to succeed.
    return *openSecretKey(pair.secretKey, {}).key;
}

void BM_SignDataFile(benchmark::State& state) {
    Folder folder;
    const std::string file = writeRecord(folder);
    const KeyPair pair = makeKeyPair("Bench", std::nullopt);
    const SecretKey key = openedKey(pair);
    for (auto _ : state) {
        // Each iteration signs the same file again with the same key and role name.
        const SignOutcome r =
            signFile(file, "reviewed", key, true, std::chrono::system_clock::now());
        if (!r.ok) state.SkipWithError(r.error.c_str());
    }
}

void BM_VerifyDataFile(benchmark::State& state) {
    Folder folder;
    const std::string file = writeRecord(folder);
    const KeyPair pair = makeKeyPair("Bench", std::nullopt);
    const SecretKey key = openedKey(pair);
    const auto now = std::chrono::system_clock::now();
    // Two signatures are added once before the loop; each iteration must then find exactly two,
    // the first one valid.
    signFile(file, "reviewed", key, true, now);
    signFile(file, "approved", key, true, now);
    const std::vector<TrustedKey> trusted{{pair.publicKey, "bench.pub", "Bench"}};
    for (auto _ : state) {
        const FileSignatures r = checkFileSignatures(file, trusted);
        if (r.signatures.size() != 2 || r.signatures[0].status != SignatureStatus::Valid)
            state.SkipWithError("not two valid signatures");
    }
}

void BM_OpenProtectedKey(benchmark::State& state) {
    // The key is protected here, so each opening has to derive the key from the passphrase;
    // Iterations(2) below keeps this slow step to two openings.
    const KeyPair pair = makeKeyPair("Bench", std::string_view("bench passphrase"));
    for (auto _ : state) {
        const OpenedKey k = openSecretKey(pair.secretKey, "bench passphrase");
        if (!k.key) state.SkipWithError(k.error.c_str());
    }
}

} // namespace

BENCHMARK(BM_SignDataFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyDataFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProtectedKey)->Iterations(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
