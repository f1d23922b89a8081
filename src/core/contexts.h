#pragma once
// The small contexts the link and the logger-setting logic work with, made from the session's
// parts. The program's windows, the command-line tool and the tests call the link and setup
// operations through these.

#include "core/link/context.h"
#include "core/session.h"
#include "core/setup/context.h"

namespace yavlo {

link::LinkContext linkContext(Session& s);
link::PortContext portContext(Session& s);
setup::SetupContext setupContext(Session& s);

} // namespace yavlo
