#pragma once
// The locale-independent number texts, under the names the analysis modules use.

#include "core/record/numbertext.h"

namespace yavlo::analysis {

using record::appendFixed1;
using record::appendInt;
using record::errorCodeOf;

} // namespace yavlo::analysis
