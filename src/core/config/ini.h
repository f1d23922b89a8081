#pragma once
// A small ini file: sections of "key = value" lines. Section and key names match without regard
// to ASCII case; values are trimmed of surrounding blanks but otherwise kept byte for byte
// (quotes included), so texts in any 8-bit encoding pass through unchanged.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace yavlo::config {

class IniFile {
public:
    enum class Status { Ok, CannotRead, NoSections };

    IniFile();
    ~IniFile();
    IniFile(IniFile&&) noexcept;
    IniFile& operator=(IniFile&&) noexcept;
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Replaces the contents with the file at `path`. A leading UTF-8 byte-order mark is dropped.
    Status load(const std::string& path);
    // The same from bytes already in memory.
    Status loadData(const std::string& bytes);
    // Settings files are small; a larger file is not one and is not read (memory stays bounded
    // whatever file is named).
    static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;
    // Reads a whole file; false when it cannot be opened or read, or holds more than
    // kMaxFileBytes.
    static bool readBytes(const std::string& path, std::string& out);

    void clear();

    // Named sections in file order.
    std::vector<std::string> sections() const;
    // A section's keys in file order (empty when the section is absent).
    std::vector<std::string> keys(const std::string& section) const;
    // True when the section is present and holds at least one key.
    bool has(const std::string& section) const;
    std::optional<std::string> get(const std::string& section, const std::string& key) const;

    // Adds or replaces a value; new sections and keys go to the end.
    void set(const std::string& section, const std::string& key, const std::string& value);
    bool remove(const std::string& section, const std::string& key);

    // The file's text as it would be saved: "key = value" lines.
    std::string text() const;
    // Writes the text through the safe writer (files/replacingfile.h): a failure never leaves a
    // half-written file. False on failure, with the system's reason in `error` when given.
    bool save(const std::string& path, std::string* error = nullptr) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace yavlo::config
