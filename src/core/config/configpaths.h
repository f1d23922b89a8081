#pragma once
// Where the settings live: YAVLO_HOME when set, else the program's folder when it holds
// local.ini and can be written, else the per-user configuration folder, seeded from the shipped
// defaults on first use.

#include <string>

#include "core/config/localisation.h"

namespace yavlo::config {

// `programDir`: the folder of the executable. `shippedDefaultsDir`: the folder holding the
// shipped local.ini and language files (lang/), used to seed a new per-user folder.
ConfigPaths resolveConfigPaths(const std::string& programDir,
                               const std::string& shippedDefaultsDir);

} // namespace yavlo::config
