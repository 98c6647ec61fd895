#include "image/quantiser.h"

namespace kolvar {

// Colour reduction plugs in here; until then a picture passes through unchanged.
void quantizeImage(RgbaImage&, Console&) {}

}  // namespace kolvar
