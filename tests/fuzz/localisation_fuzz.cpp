// local.ini and the language file it names, through every reader of the program.
//
// Input: two bytes (big-endian) giving the length of local.ini, local.ini, then the language
// file (any encoding: UTF-8 with or without a mark, a declared Big5/GB2312/..., UTF-16 with a
// mark, undeclared 8-bit). The language file is written under the name local.ini gives when that
// is a plain file name.
//
// Holds: the settings within their ranges; every text within its capacity; a text of a UTF-8
// file that was valid UTF-8 is still valid (a cut never splits a character); the encoding is a
// known one. Besides, saveString on the raw bytes in every encoding: a prefix within capacity
// that ends on a character boundary and drops no more than one character's bytes.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "core/config/localisation.h"
#include "fakes.h"
#include "fuzz.h"

using namespace yavlo;
using namespace yavlo::config;

namespace {

// Independent of the reader's own: well-formed UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF).
bool wellFormedUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 2, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 3, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 4, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = cp << 6 | (b & 0x3F);
        }
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// Character lengths of a double-byte encoding (Big5, GB2312, GBK): a lead byte 0x81..0xFE takes
// the next byte with it.
std::size_t doubleByteLength(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    return c >= 0x81 && c <= 0xFE && i + 1 < s.size() ? 2 : 1;
}

// True when walking `whole` character by character meets a boundary at `at`.
bool isDoubleByteBoundary(std::string_view whole, std::size_t at) {
    std::size_t i = 0;
    while (i < at) i += doubleByteLength(whole, i);
    return i == at;
}

void checkCut(const std::string& value) {
    for (const char* encoding : {"UTF-8", "Big5", "GB2312", "GBK", "GB18030", "ISO-8859-1"}) {
        for (std::size_t capacity : {kWordMax + 1, kMessageMax + 1}) {
            const std::string out = saveString(value, capacity, encoding);
            FUZZ_CHECK(out.size() < capacity, "%zu bytes kept of capacity %zu", out.size(),
                       capacity);
            FUZZ_CHECK(std::string_view(value).starts_with(out), "cut in %s is no prefix",
                       encoding);
            if (value.size() < capacity)
                FUZZ_CHECK(out == value, "a short text was cut in %s", encoding);
            else
                FUZZ_CHECK(out.size() + 4 >= capacity, "cut to %zu of %zu in %s", out.size(),
                           capacity, encoding);
            const std::string_view e(encoding);
            if (e == "UTF-8" && wellFormedUtf8(value))
                FUZZ_CHECK(wellFormedUtf8(out), "a UTF-8 cut split a character");
            if (e == "Big5" || e == "GB2312" || e == "GBK")
                FUZZ_CHECK(isDoubleByteBoundary(value, out.size()), "a %s cut split a character",
                           encoding);
            if (e == "ISO-8859-1" && value.size() >= capacity)
                FUZZ_CHECK(out.size() == capacity - 1, "single-byte cut to %zu", out.size());
        }
    }
}

void checkText(const std::string& text, std::size_t max, bool utf8, const char* what) {
    FUZZ_CHECK(text.size() <= max, "%s of %zu bytes (at most %zu)", what, text.size(), max);
    if (utf8) FUZZ_CHECK(wellFormedUtf8(text), "%s is no longer valid UTF-8", what);
}

void checkTexts(const Texts& t, bool utf8) {
    FUZZ_CHECK(canonicalEncoding(t.encoding) == t.encoding, "encoding \"%s\"", t.encoding.c_str());
    for (const std::string& m : t.msg) checkText(m, kMessageMax, utf8, "message");
    for (const std::string& w : t.warn) checkText(w, kMessageMax, utf8, "warning");
    for (const std::string* w :
         {&t.wRetrieveFile, &t.wSaveFile, &t.wDate,      &t.wTime,       &t.wTemperature,
          &t.wTemperature2, &t.wHumidity, &t.wTempC,     &t.wTempF,      &t.wRh,
          &t.wCursor1,      &t.wCursor2,  &t.wFile,      &t.wNotes,      &t.wRecords,
          &t.wPoints,       &t.wIndex,    &t.wVersion,   &t.wRhUnit,     &t.wStatistic,
          &t.wUnit,         &t.wRate,     &t.wDegree[0], &t.wDegree[1],  &t.wStartMode0,
          &t.wStartMode20,  &t.wUnit1,    &t.wUnit4,     &t.wHistogramT, &t.wHistogramR})
        checkText(*w, kWordMax, utf8, "word");
    for (const std::string* c :
         {&t.cmdOk, &t.cmdCancel, &t.cmdExit, &t.cmdGo, &t.cmdSet, &t.cmdRecall})
        checkText(*c, kCmdWordMax, utf8, "button word");
}

// The decoded language file as the reader sees it: UTF-16 with a mark becomes UTF-8.
bool readsAsValidUtf8(const std::string& bytes) {
    if (bytes.size() >= 2 &&
        ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
        return true; // converted to UTF-8, unpaired surrogates as U+FFFD
    return wellFormedUtf8(bytes);
}

const std::string& folder() {
    static const std::string dir = [] {
        char name[] = "/tmp/yavlo-fuzz-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        return std::string(name) + "/";
    }();
    return dir;
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t localSize = std::min<std::size_t>(size - 2, data[0] << 8 | data[1]);
    const std::string_view local = all.substr(2, localSize);
    const std::string language(all.substr(2 + localSize));

    checkCut(language.substr(0, 400));

    ConfigPaths paths{folder()};
    writeFile(paths.localIniPath(), local);
    config::ReadProblems ui;
    LocalSettings settings;
    localInit(settings);
    localized(settings, paths, ui);
    FUZZ_CHECK(settings.dateFormat >= 0 && settings.dateFormat <= 2, "date format %d",
               settings.dateFormat);
    FUZZ_CHECK(settings.defaultUnit == 0 || settings.defaultUnit == 1, "unit %d",
               settings.defaultUnit);
    FUZZ_CHECK(std::isfinite(settings.defaultHigh) && std::isfinite(settings.defaultLow),
               "alarm defaults %g %g", settings.defaultHigh, settings.defaultLow);
    FUZZ_CHECK(
        settings.retrievePath.size() < kPathCapacity && settings.savePath.size() < kPathCapacity,
        "paths of %zu and %zu bytes", settings.retrievePath.size(), settings.savePath.size());

    // Only a plain name inside the folder is written, whatever the reader would accept.
    const std::string& name = settings.languageFileName;
    const bool plain = !name.empty() && name.size() < 200 && name.find('/') == std::string::npos &&
                       name.find('\0') == std::string::npos && name != "." && name != "..";
    if (isSafeLanguageFileName(name))
        FUZZ_CHECK(plain, "\"%s\" passes as a language file name", name.c_str());
    if (!plain) return 0;
    writeFile(paths.folder + name, language);
    const bool utf8 = readsAsValidUtf8(language);

    Texts texts;
    localMainWindow(texts, settings, paths, ui);
    checkTexts(texts, utf8 && texts.encoding == "UTF-8");
    Captions captions;
    localCommSetWindow(texts, captions, settings, paths, ui);
    localLoggerSetWindow(texts, captions, settings, paths, ui);
    localTempCaliWindow(texts, captions, settings, paths, ui);
    localRhCaliWindow(texts, captions, settings, paths, ui);
    localTableWindow(texts, captions, settings, paths, ui);
    localStatisticWindow(texts, captions, settings, paths, ui);
    localGroupFilesWindow(texts, captions, settings, paths, ui);
    checkTexts(texts, utf8 && texts.encoding == "UTF-8");
    unlink((paths.folder + name).c_str());
    return 0;
}
