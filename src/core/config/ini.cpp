#include "core/config/ini.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <system_error>

#include "core/files/replacingfile.h"

// Only the narrow-character class is used; no wide-character conversion is needed.
// CSimpleIniA is the variant whose names ignore ASCII case.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

namespace yavlo::config {

struct IniFile::Impl {
    CSimpleIniA ini{false, false, false};
};

IniFile::IniFile() : impl_(std::make_unique<Impl>()) {}
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

bool IniFile::readBytes(const std::string& path, std::string& out) {
    out.clear();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char buf[8192];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        out.append(buf, static_cast<std::size_t>(in.gcount()));
        if (out.size() > kMaxFileBytes) {
            out.clear();
            out.shrink_to_fit();
            return false;
        }
        if (in.eof()) break;
    }
    return !in.bad();
}

void IniFile::clear() {
    impl_->ini.Reset();
}

IniFile::Status IniFile::load(const std::string& path) {
    std::string bytes;
    if (!readBytes(path, bytes)) {
        clear();
        return Status::CannotRead;
    }
    return loadData(bytes);
}

IniFile::Status IniFile::loadData(const std::string& bytes) {
    clear();
    std::string_view data(bytes);
    if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
    // A NUL byte would end the parser's view of the text early; a blank keeps the lines after
    // it readable. A section line without its "]" would take the following lines into its name
    // (and a save would turn them into other entries): it ends at its line's end instead.
    std::string blanked(data);
    std::replace(blanked.begin(), blanked.end(), '\0', ' ');
    const std::string_view text(blanked);
    std::string copy;
    copy.reserve(text.size() + 16);
    // The parser takes a comment on the very first line for the file's own, but a save writes the
    // first section's comment there too: led by a line break, both read as the save wrote them.
    copy += '\n';
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // A byte-order mark at a line's start (files joined together), blanks before it or not,
        // is no part of the line: kept, it would turn "[Section]" into a key and come back as a
        // section once saved (which drops the blanks).
        for (std::size_t lead = line.find_first_not_of(" \t");
             lead != std::string_view::npos && line.substr(lead).starts_with("\xEF\xBB\xBF");
             lead = line.find_first_not_of(" \t"))
            line.remove_prefix(lead + 3);
        copy.append(line);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] == '[' &&
            line.find(']', first) == std::string_view::npos)
            copy += ']';
        const std::size_t next = text.find_first_not_of("\r\n", end);
        copy.append(text.substr(end, (next == std::string_view::npos ? text.size() : next) - end));
        pos = next == std::string_view::npos ? text.size() : next;
    }
    if (impl_->ini.LoadData(copy.data(), copy.size()) < 0) {
        clear();
        return Status::CannotRead;
    }
    return sections().empty() ? Status::NoSections : Status::Ok;
}

std::vector<std::string> IniFile::sections() const {
    CSimpleIniA::TNamesDepend names;
    impl_->ini.GetAllSections(names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> out;
    for (const auto& n : names)
        if (n.pItem && *n.pItem) out.emplace_back(n.pItem);
    return out;
}

std::vector<std::string> IniFile::keys(const std::string& section) const {
    CSimpleIniA::TNamesDepend names;
    std::vector<std::string> out;
    if (!impl_->ini.GetAllKeys(section.c_str(), names)) return out;
    names.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto& n : names) out.emplace_back(n.pItem);
    return out;
}

bool IniFile::has(const std::string& section) const {
    return impl_->ini.GetSectionSize(section.c_str()) > 0;
}

std::optional<std::string> IniFile::get(const std::string& section, const std::string& key) const {
    const char* v = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
    if (!v) return std::nullopt;
    return std::string(v);
}

namespace {

// A name or value must stay on its own line when written; line breaks (and, for names, the
// characters that end a name) would otherwise create new entries.
std::string oneLine(std::string s, const char* alsoDrop) {
    for (char& c : s) {
        if (c == '\r' || c == '\n' || c == '\0' || (alsoDrop && std::strchr(alsoDrop, c))) c = ' ';
    }
    return s;
}

} // namespace

void IniFile::set(const std::string& section, const std::string& key, const std::string& value) {
    const std::string sec = oneLine(section, "[]");
    const std::string k = oneLine(key, "=[;#");
    const std::string v = oneLine(value, nullptr);
    impl_->ini.SetValue(sec.c_str(), k.c_str(), v.c_str(), nullptr, true);
}

bool IniFile::remove(const std::string& section, const std::string& key) {
    return impl_->ini.Delete(section.c_str(), key.c_str(), true);
}

std::string IniFile::text() const {
    std::string out;
    impl_->ini.Save(out, false);
    return out;
}

bool IniFile::save(const std::string& path, std::string* error) const {
    std::string reason;
    const bool saved = files::replaceFile(path, text(), reason);
    if (!saved && error) *error = reason;
    return saved;
}

} // namespace yavlo::config
