#include "core/config/configpaths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "core/config/ini.h"
#include "core/files/lockedupdate.h"
#include "core/files/replacingfile.h"

namespace yavlo::config {

namespace fs = std::filesystem;

namespace {

std::string withSeparator(const fs::path& p) {
    std::string s = p.string();
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

bool writableFolder(const fs::path& p) {
    return ::access(p.c_str(), W_OK) == 0;
}

fs::path userConfigFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return fs::path(xdg) / "Yavlo";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".config" / "Yavlo";
    return fs::temp_directory_path() / "Yavlo";
}

// Copies the shipped files that the user folder does not have yet; never overwrites.
void seed(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (from.empty() || !fs::is_directory(from, ec)) return;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        // Settings and language files only: never programs or libraries beside them.
        const auto perms = entry.status(ec).permissions();
        if ((perms & fs::perms::owner_exec) != fs::perms::none) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".ini" && ext != ".lng") continue;
        const fs::path target = to / entry.path().filename();
        if (fs::exists(target, ec)) continue;
        // Through the safe writer: a start-up cut short never leaves a half-copied file that
        // would be taken for the user's own from then on.
        std::string bytes, error;
        int err = 0;
        if (files::readFile(entry.path(), IniFile::kMaxFileBytes, bytes, err))
            files::createFile(target, bytes, error);
    }
}

// A folder that holds no settings or language file yet (or does not exist).
bool holdsNoSettings(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return true;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".ini" || ext == ".lng") return false;
    }
    return true;
}

// A new settings folder gets the defaults: those of a read-only install folder with its own
// local.ini, then the shipped ones.
void seedNewFolder(const fs::path& folder, const std::string& programDir,
                   const std::string& shippedDefaultsDir) {
    std::error_code ec;
    const fs::path program(programDir);
    if (!programDir.empty() && fs::exists(program / "local.ini", ec)) seed(program, folder);
    seed(shippedDefaultsDir, folder);
}

} // namespace

ConfigPaths resolveConfigPaths(const std::string& programDir,
                               const std::string& shippedDefaultsDir) {
    std::error_code ec;
    if (const char* home = std::getenv("YAVLO_HOME"); home && *home) {
        // An empty folder named by YAVLO_HOME starts like a new per-user folder; one that holds
        // any settings is the user's and is left as it is.
        const fs::path folder(home);
        if (holdsNoSettings(folder)) {
            fs::create_directories(folder, ec);
            seedNewFolder(folder, programDir, shippedDefaultsDir);
        }
        return ConfigPaths{withSeparator(home)};
    }
    const fs::path program(programDir);
    if (!programDir.empty() && fs::exists(program / "local.ini", ec) && writableFolder(program))
        return ConfigPaths{withSeparator(program)};
    const fs::path user = userConfigFolder();
    fs::create_directories(user, ec);
    // A read-only install folder with its own local.ini still provides the defaults.
    seedNewFolder(user, programDir, shippedDefaultsDir);
    return ConfigPaths{withSeparator(user)};
}

} // namespace yavlo::config
