// SPDX-License-Identifier: MIT
// The tracing with SoftExtended, for comparing it with the programs' types.
#include "SoftExtended.h"

#include "plot/SineTraceImpl.h"

namespace sg {

#if defined(SINEGRAPH_SOFT_EXTENDED)
SINEGRAPH_INSTANTIATE_SINE_TRACE(SoftExtended)
#endif

} // namespace sg
