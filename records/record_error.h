// A failure of a record file: the one failure value (base/failure.h).
#pragma once

#include "base/failure.h"

using RecordError = Failure;
