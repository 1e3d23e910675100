#include "q5/core/hooks/GraphicsLink.h"

namespace q5 {

GRAPHICS_LINK graphics_link;

}  // namespace q5
