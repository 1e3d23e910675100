// What the start-up PostScript needs to load the standard fonts: the search
// of the font folders for a font's file and whether the run is building the VM image (where a
// missing font file ends the build rather than being warned about).
#pragma once

namespace q5 {

// Registers findfontfile and savingvm in internaldict.
void register_standard_fonts();

}  // namespace q5
