// SPDX-License-Identifier: MIT
#pragma once
// sinegraph-render: the picture of the program drawn without a window. The
// library's whole face, for the command, its tests and the fuzz target: the
// arguments and their reading (RenderOptions.h), the quoting of its messages
// (RenderQuoting.h), batches (RenderBatch.h) and the run (RenderRun.h).

#include "RenderBatch.h"
#include "RenderOptions.h"
#include "RenderQuoting.h"
#include "RenderRun.h"
