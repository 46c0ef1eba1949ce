// Filled in by the unit that needs these interfaces natively.
#pragma once

#include "platform/posix/win32_base.h"
