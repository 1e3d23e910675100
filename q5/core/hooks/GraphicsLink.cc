#include "q5/core/GraphicsLink.h"

namespace q5 {

GRAPHICS_LINK graphics_link;

}  // namespace q5
