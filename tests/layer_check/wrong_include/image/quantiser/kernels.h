// A header in a subfolder of the image layer that reaches up into the pgs
// layer: a subfolder belongs to its layer, so the check must refuse it.
#pragma once

#include "image/image.h"
#include "pgs/pgs.h"
