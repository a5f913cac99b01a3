// SPDX-License-Identifier: MIT
// The tracing with MpfrExtended where it is not the build's own type (that
// one SineTrace.cpp instantiates): for comparing it with the native one.
#include "plot/SineTraceImpl.h"

namespace sg {

SINEGRAPH_INSTANTIATE_SINE_TRACE(MpfrExtended)

} // namespace sg
