#include "core/timezone/pczone.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace yavlo::timezone {

namespace {

namespace fs = std::filesystem;

// The zone name in a path into a zone folder ("/usr/share/zoneinfo/Europe/Berlin" and the
// folder's "posix/" copy both give "Europe/Berlin"); empty for any other path.
std::string zoneNameOfPath(std::string_view path) {
    constexpr std::string_view kFolder = "zoneinfo/";
    const std::size_t at = path.rfind(kFolder);
    if (at == std::string_view::npos) return {};
    std::string_view name = path.substr(at + kFolder.size());
    for (std::string_view copy : {"posix/", "right/"})
        if (name.substr(0, copy.size()) == copy) name.remove_prefix(copy.size());
    return std::string(name);
}

std::optional<Zone> knownZone(const std::string& name) {
    if (name.empty()) return {};
    return findZone(name).zone;
}

std::optional<PcZone> fromLocaltimeLink(const std::string& linkPath) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(linkPath, ec);
    if (ec) return {};
    const fs::path full = target.is_absolute() ? target : fs::path(linkPath).parent_path() / target;
    if (auto zone = knownZone(zoneNameOfPath(full.lexically_normal().generic_string())))
        return PcZone{*zone, true, target.string()};
    return {};
}

std::optional<PcZone> fromTimezoneFile(const std::string& filePath) {
    std::ifstream in(filePath);
    std::string line;
    if (!std::getline(in, line)) return {};
    const std::size_t first = line.find_first_not_of(" \t");
    const std::size_t last = line.find_last_not_of(" \t\r");
    if (first == std::string::npos) return {};
    line = line.substr(first, last - first + 1);
    if (auto zone = knownZone(line)) return PcZone{*zone, true, line};
    return {};
}

} // namespace

PcZone pcZoneFrom(const PcZoneSources& sources) {
    if (sources.tzVariable) {
        std::string_view tz = *sources.tzVariable;
        // An empty TZ is UTC to the C library.
        if (tz.empty()) return PcZone{Zone(), true, std::string()};
        if (tz.front() == ':') tz.remove_prefix(1);
        if (!tz.empty() && tz.front() == '/' && tz.find("zoneinfo/") == std::string_view::npos) {
            // Any other file the variable names: it holds a zone as /etc/localtime does.
            if (auto pc = fromLocaltimeLink(std::string(tz))) return *pc;
        } else {
            const std::string name =
                !tz.empty() && tz.front() == '/' ? zoneNameOfPath(tz) : std::string(tz);
            if (auto zone = knownZone(name)) return PcZone{*zone, true, *sources.tzVariable};
        }
        // A rule written out ("CET-1CEST,M3.5.0,M10.5.0/3") names no zone of the database.
        return PcZone{Zone(), false, *sources.tzVariable};
    }
    if (auto pc = fromLocaltimeLink(sources.localtimePath)) return *pc;
    if (auto pc = fromTimezoneFile(sources.timezoneFilePath)) return *pc;
    std::error_code ec;
    const fs::path target = fs::read_symlink(sources.localtimePath, ec);
    return PcZone{Zone(), false, ec ? sources.localtimePath : target.string()};
}

PcZone pcZone() {
    PcZoneSources sources;
    if (const char* tz = std::getenv("TZ")) sources.tzVariable = tz;
    return pcZoneFrom(sources);
}

} // namespace yavlo::timezone
