// SPDX-License-Identifier: MIT
#include "plot/SineTrace.h"

#include "plot/SineTraceImpl.h"

namespace sg {

void traceSine(Canvas& canvas, const Curve& curve, int width, int height)
{
    // The explicit template arguments matter: a plain traceSine(canvas, curve, width, height)
    // would prefer this non-template overload and recurse without end.
    traceSine<Extended, Canvas>(canvas, curve, width, height);
}

void traceSine(Canvas& canvas, int a, int b, double lower, double upper, int width, int height)
{
    traceSine(canvas, SineTracer<Extended>(a, b, lower, upper, width, height));
}

#if defined(SINEGRAPH_NATIVE_EXTENDED)
SINEGRAPH_INSTANTIATE_SINE_TRACE(NativeExtended)
#endif
#if defined(SINEGRAPH_EXTENDED_IS_MPFR)
SINEGRAPH_INSTANTIATE_SINE_TRACE(MpfrExtended)
#endif

} // namespace sg
