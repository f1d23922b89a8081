#pragma once
// What the windows and the command-line tool ask of the logger, as typed commands, and the queue
// the link scheduler drains. At most one request of each kind waits (a newer one replaces it);
// each idle tick sends the first that waits, in this order: start a download, the identifier,
// the clock, the alarm limits, the recording settings, the calibration. The link encodes each
// (link/encoder.h) for the model attached when it goes out.
//
// To add a request: a struct here, an entry in Command and in its priority (kSlotOfCommand), and
// its text in the encoder.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace yavlo {

// "D": start the download.
struct StartDownload {};
// "J": the identifier and the sleep mode.
struct SetIdentifier {
    std::string id; // at most 11 characters, no blank or control character
    int sleep = 0;
};
// "C": the logger's clock, as a PC clock value (old firmware gets its own form when sent).
struct SetClock {
    uint32_t time = 0;
};
// "A": the alarm limits in the logger's integer units, by channel (first temperature, second
// temperature, humidity). The unit picks the pair for models whose unit case selects humidity.
struct SetAlarmLimits {
    std::array<int32_t, 3> high{}, low{};
    char unit = 'C';
};
// "S": interval, unit, start and sample count.
struct SetRecording {
    int32_t interval = 0; // seconds between samples
    char unit = 'C';
    uint32_t start = 0;   // the start moment as a PC clock value, or the start-mode code
    int samplePoints = 0; // code of the sample-count list: 0..5 = 1000 .. 16000
};
// "R": calibration values; the model decides which of them it takes.
struct WriteCalibration {
    std::array<int32_t, 5> points{}; // temperature calibration
    std::string zero, slope;         // humidity calibration texts (9 and 8 characters at most)
};
// "r": read the calibration back, to fill the calibration window or to check what was written.
struct ReadCalibration {
    bool forWindow = false;
};

using Command = std::variant<StartDownload, SetIdentifier, SetClock, SetAlarmLimits, SetRecording,
                             WriteCalibration, ReadCalibration>;

// The letter a command starts with on the wire.
char letterOf(const Command& command);

class CommandQueue {
public:
    // Queues a request; a waiting one of the same kind is replaced. A calibration write and a
    // calibration read are one kind: the last one asked for is the one that runs.
    void push(Command command);
    // Takes the waiting request that goes out first; none when nothing waits.
    std::optional<Command> takeNext();

    bool empty() const;
    // A request other than a download waits: the settings the user asked for.
    bool hasSettings() const;
    template <typename T> bool has() const { return find<T>() != nullptr; }
    // The waiting request of this type, or null.
    template <typename T> const T* find() const {
        const std::optional<Command>& slot = slots_[slotOf<T>()];
        return slot ? std::get_if<T>(&*slot) : nullptr;
    }
    // Drops the waiting request of this type's kind.
    template <typename T> void drop() { slots_[slotOf<T>()].reset(); }
    void clear();

private:
    // Slots in sending order; the two calibration commands share the last.
    static constexpr std::size_t kSlots = 6;
    static constexpr std::array<std::size_t, std::variant_size_v<Command>> kSlotOfCommand = {
        0, 1, 2, 3, 4, 5, 5};
    template <typename T, typename... Ts>
    static constexpr std::size_t indexIn(const std::variant<Ts...>*) {
        std::size_t i = 0;
        // Counts the alternatives before T: the fold stops at T.
        static_cast<void>(((std::is_same_v<T, Ts> ? false : (++i, true)) && ...));
        return i;
    }
    template <typename T> static constexpr std::size_t slotOf() {
        return kSlotOfCommand[indexIn<T>(static_cast<const Command*>(nullptr))];
    }

    std::array<std::optional<Command>, kSlots> slots_;
};

} // namespace yavlo
