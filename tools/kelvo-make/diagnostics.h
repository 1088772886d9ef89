// Errors and warnings of kelvo-make: the tools' own, under the names the
// issue code has always used. Every message names the file it is about
// and, where that helps the author, the line and column.
#pragma once

#include "tools/toolkit/diagnostics.h"

namespace kelvo::make {

using toolkit::Diagnostics;
using toolkit::SourcePos;
using MakeError = toolkit::ToolError;

}  // namespace kelvo::make
