// A pgs header that reaches up into the script layer: the layer check
// must refuse it.
#pragma once

#include <cstdint>

#include "pgs/pgs.h"
#include "platform/byte_sink.h"
#include "script/script.h"
