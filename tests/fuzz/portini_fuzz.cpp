// Yavlo.ini, the saved port settings, and the ini layer under every settings file.
//
// Input: the file's bytes.
//
// Holds: an ini file's text, read again, gives the same sections, keys and values, and is then
// saved unchanged; port settings that are recalled are ones a serial port takes, and once saved
// they are recalled unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "core/config/ini.h"
#include "core/link/portsetup.h"
#include "fuzz.h"

using namespace yavlo;

namespace {

const std::string& folder() {
    static const std::string dir = [] {
        char name[] = "/tmp/yavlo-fuzz-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        return std::string(name) + "/";
    }();
    return dir;
}

void checkSameContents(const config::IniFile& a, const config::IniFile& b) {
    FUZZ_CHECK(a.sections() == b.sections(), "sections differ after a save");
    for (const std::string& section : a.sections()) {
        FUZZ_CHECK(a.keys(section) == b.keys(section), "keys of [%s] differ after a save",
                   section.c_str());
        for (const std::string& key : a.keys(section))
            FUZZ_CHECK(a.get(section, key) == b.get(section, key),
                       "[%s] %s reads \"%s\" after a save, was \"%s\"", section.c_str(),
                       key.c_str(), b.get(section, key).value_or("(none)").c_str(),
                       a.get(section, key).value_or("(none)").c_str());
    }
}

bool operator==(const PortSettings& a, const PortSettings& b) {
    return a.portNo == b.portNo && a.baudRate == b.baudRate && a.parity == b.parity &&
           a.dataBits == b.dataBits && a.stopBits == b.stopBits && a.devices == b.devices;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    config::IniFile first;
    first.loadData(bytes);
    const std::string text = first.text();
    config::IniFile second;
    second.loadData(text);
    checkSameContents(first, second);
    // The first save may drop blank lines; after that saving is a fixed point.
    const std::string resaved = second.text();
    config::IniFile third;
    third.loadData(resaved);
    FUZZ_CHECK(third.text() == resaved, "a saved text changes when read and saved again");

    const std::string path = folder() + "Yavlo.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    PortSettings recalled;
    if (!link::loadPortSettings(path, recalled)) return 0;
    FUZZ_CHECK(recalled.portNo >= 1 && recalled.portNo <= kPortCount, "port %d", recalled.portNo);
    FUZZ_CHECK(recalled.baudRate > 0, "baud rate %d", recalled.baudRate);
    FUZZ_CHECK(recalled.parity >= 0 && recalled.parity <= 4, "parity %d", recalled.parity);
    FUZZ_CHECK(recalled.dataBits >= 5 && recalled.dataBits <= 8, "data bits %d", recalled.dataBits);
    FUZZ_CHECK(recalled.stopBits == 1 || recalled.stopBits == 2, "stop bits %d", recalled.stopBits);
    FUZZ_CHECK(link::savePortSettings(path, recalled), "the settings could not be saved");
    PortSettings again;
    FUZZ_CHECK(link::loadPortSettings(path, again), "saved settings are not recalled");
    FUZZ_CHECK(again == recalled, "saved settings are recalled differently");
    return 0;
}
