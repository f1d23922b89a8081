/*
 * Implements the command queue with one optional slot per kind. push picks the slot through
 * kSlotOfCommand, so a newer request replaces a waiting one. takeNext scans slots from the first,
 * so earlier slots go out before later ones.
 */
#include "core/commands.h"

namespace yavlo {

char letterOf(const Command& command) {
    // Indexed by the variant's alternative order, so a new alternative needs its letter at the
    // same position.
    static constexpr std::array<char, std::variant_size_v<Command>> kLetters = {'D', 'J', 'C', 'A',
                                                                                'S', 'R', 'r'};
    return kLetters[command.index()];
}

void CommandQueue::push(Command command) {
    const std::size_t slot = kSlotOfCommand[command.index()];
    slots_[slot] = std::move(command);
}

std::optional<Command> CommandQueue::takeNext() {
    for (std::optional<Command>& slot : slots_) {
        if (!slot) continue;
        std::optional<Command> next = std::move(slot);
        slot.reset();
        return next;
    }
    return std::nullopt;
}

bool CommandQueue::empty() const {
    for (const std::optional<Command>& slot : slots_)
        if (slot) return false;
    return true;
}

bool CommandQueue::hasSettings() const {
    for (std::size_t i = slotOf<StartDownload>() + 1; i < kSlots; ++i)
        if (slots_[i]) return true;
    return false;
}

void CommandQueue::clear() {
    for (std::optional<Command>& slot : slots_) slot.reset();
}

} // namespace yavlo
