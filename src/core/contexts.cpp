/*
 * Builds the link, port and setup contexts from one session's members; the port context starts
 * from a full link context and adds port-setting, path and scan-skip members.
 */
#include "core/contexts.h"

namespace yavlo {

link::LinkContext linkContext(Session& s) {
    return {s.serial, s.ui,   s.clock, s.texts,  s.local,
            s.logger, s.link, s.port,  s.record, s.clockSettings};
}

link::PortContext portContext(Session& s) {
    return {linkContext(s), s.portSettingsStore, s.paths, s.skipPortScan};
}

setup::SetupContext setupContext(Session& s) {
    return {s.setting, s.logger, s.link, s.local, s.texts, s.ui, s.clock, s.paths};
}

} // namespace yavlo
