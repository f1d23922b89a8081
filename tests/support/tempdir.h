/*
 * Gives each test its own folder under the system temporary directory, made empty when constructed
 * and removed with everything in it when destroyed; the helpers turn file names into paths inside
 * it and write or read whole files byte for byte.
 */
#pragma once
// A scratch folder for one test, removed again when the test ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace yavlo::test {

class TempDir {
public:
    explicit TempDir(const std::string& tag = "yavlo") {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // For tag "yavlo", process 1234, suite "Csv" and test "Rows" the name is
        // "yavlo-1234-Csv-Rows".
        std::string name = tag + "-" + std::to_string(::getpid());
        if (info) name += std::string("-") + info->test_suite_name() + "-" + info->name();
        // Parameterized test names contain '/', which would otherwise make the name several nested
        // folders.
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = std::filesystem::temp_directory_path() / name;
        // Anything left by an earlier run with the same name is removed, so each test starts with
        // an empty folder.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~TempDir() {
        std::error_code ec;
        // Owner rights are added back first, so a folder the test made read-only can still be
        // removed; errors go to `ec`, so the destructor does not throw.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder with a trailing separator.
    std::string folder() const { return dir_.string() + "/"; }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Writes `bytes` exactly as given.
    std::string write(const std::string& name, const std::string& bytes) const {
        // Truncates, so an existing file's earlier contents are replaced; the full path is
        // returned.
        std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }
    std::string read(const std::string& name) const { return readFile(path(name)); }
    static std::string readFile(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

private:
    std::filesystem::path dir_;
};

} // namespace yavlo::test
