/*
 * Holds the switch state that the PDF and PostScript writers share, and answers their questions
 * about it. parse_writer_switch fills the process-wide writer_switches record, and each writer's
 * reset function restores some of its fields. The reader functions let a field set by a switch win
 * over program_settings, falling back to the setting only while the field still holds
 * WRITER_UNSET. The halftone frequency and angle, and the check on whether the grey transfer is
 * constant, read the current gstate rather than the record.
 */
#include "q5/devices/page/WriterSwitches.h"

#include <algorithm>
#include <cctype>

#include "q5/core/host/Settings.h"
#include "q5/core/host/Switches.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/Obj.h"
#include "q5/graphics/color/ColorPipe.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

// The one record both writers read; parse_writer_switch writes it and the reset functions clear
// parts of it.
WRITER_SWITCHES writer_switches;

namespace {

// Sizes are compared first, so std::equal never reads past the end of b; each char goes through
// unsigned char because passing a negative char to tolower is undefined.
bool equals_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The file mode a "/ps=", "/poster=" or "/ppv=" value names.
std::uint8_t file_mode_of(std::string_view value) {
  // Any case matches, so "BIG" gives FILE_PER_JOB; any other value, an empty one included, gives
  // FILE_PER_PAGE.
  if (equals_nocase(value, "page")) return FILE_PER_PDF_PAGE;
  if (equals_nocase(value, "big")) return FILE_PER_JOB;
  return FILE_PER_PAGE;
}

// A number element of a halftone object; false for anything else.
bool number_of(const OBJ& o, double& out) {
  // Integers and reals both count; on false, out keeps whatever the caller put there.
  if (o.objtype() == xINT) {
    out = o.ivalue();
    return true;
  }
  if (o.objtype() == REAL) {
    out = real_value(o);
    return true;
  }
  return false;
}

}  // namespace

WRITER_WORD parse_writer_switch(std::string_view word, std::string_view value) {
  WRITER_SWITCHES& s = writer_switches;
  // Every test below checks the word against one switch name through switch_matches.
  auto is = [&](const char* name) { return switch_matches(word, name); };
  if (is("/jpeg")) {
    s.pass_jpeg = 1;
    return WRITER_WORD::JPEG;
  }
  if (is("/nojpeg")) {
    s.pass_jpeg = 0;
    return WRITER_WORD::JPEG;
  }
  if (is("/noempty")) {
    s.skip_empty = true;
    return WRITER_WORD::NOEMPTY;
  }
  // The bare words return without touching file_mode, so an earlier "/ps=big" keeps its file mode.
  if (is("/ps") || is("/poster")) return WRITER_WORD::PS_OUTPUT;
  if (is("/ps=") || is("/poster=")) {
    s.file_mode = file_mode_of(value);
    return WRITER_WORD::PS_OUTPUT;
  }
  if (is("/ppv")) return WRITER_WORD::PS_PREVIEW;
  if (is("/ppv=")) {
    s.file_mode = file_mode_of(value);
    return WRITER_WORD::PS_PREVIEW;
  }
  // The PS_OPTION words share the single return at the end; a word matching none of them returns
  // NONE with no field changed.
  if (is("/sk") || is("/skipimages")) {
    s.skip_images = true;
  } else if (is("/freq=")) {
    s.screen_frequency = eval_switch_number(value);
  } else if (is("/angle=")) {
    s.screen_angle = eval_switch_number(value);
  } else if (is("/ascii")) {
    s.image_encoding = 0;
  } else if (is("/bin")) {
    s.image_encoding = 1;
  } else {
    return WRITER_WORD::NONE;
  }
  return WRITER_WORD::PS_OPTION;
}

// file_mode and skip_images are left as they are, so "/ps=big" and "/sk" outlast this reset.
void writer_switches_reset_ps() {
  WRITER_SWITCHES& s = writer_switches;
  s.screen_frequency = s.screen_angle = SCREEN_UNSET;
  s.image_encoding = WRITER_UNSET;
  s.pass_jpeg = WRITER_UNSET;
  s.skip_empty = false;
}

// Leaves image_encoding, pass_jpeg, file_mode and skip_images untouched.
void writer_switches_reset_pdf() {
  WRITER_SWITCHES& s = writer_switches;
  s.screen_frequency = s.screen_angle = SCREEN_UNSET;
  s.skip_empty = false;
}

bool writer_pass_jpeg() {
  const std::uint8_t v = writer_switches.pass_jpeg;
  // With no switch seen, pass_jpeg is 255 and the PassJPEG setting decides; after "/nojpeg" it is
  // 0, and the answer is false whatever the setting says.
  return v == WRITER_UNSET ? program_settings.PassJPEG != 0 : v != 0;
}

bool writer_binary_images() {
  const std::uint8_t v = writer_switches.image_encoding;
  return v == WRITER_UNSET ? program_settings.BinImages != 0 : v != 0;
}

bool writer_fix1pix() { return program_settings.Fix1pix != 0; }

// A negative SetupSpace reads as 0, and anything above a million reads as 1000000.
std::int32_t writer_setup_space() { return std::clamp<std::int32_t>(program_settings.SetupSpace, 0, 1000000); }

SCREEN_VALUES current_screen() {
  const OBJ& h = gstate.halftone;
  SCREEN_VALUES out;
  // Frequency and angle sit fourth and third from the end: a four-element array gives e[0] and
  // e[1]. A shorter array, or one where either element is not a number, leaves the default 60 and
  // 0.
  if (h.objclass() == (ARRAY & CLASS_MASK)) {
    if (h.size < 4) return out;
    const OBJ* e = array_elements(h);
    double f = 0, a = 0;
    if (number_of(e[h.size - 4], f) && number_of(e[h.size - 3], a)) out = {f, a};
    return out;
  }
  // Only an integer HalftoneType of 1 counts; a missing Frequency or Angle, or one that is not a
  // number, also leaves the defaults.
  if (h.objtype() == DICT) {
    const OBJ* type = dict_get(h, name_obj("HalftoneType"));
    if (!type || type->objtype() != xINT || type->ivalue() != 1) return out;
    const OBJ* f = dict_get(h, name_obj("Frequency"));
    const OBJ* a = dict_get(h, name_obj("Angle"));
    double fv = 0, av = 0;
    if (f && a && number_of(*f, fv) && number_of(*a, av)) out = {fv, av};
  }
  return out;
}

bool transfer_is_constant() {
  constexpr int kGray = 3;
  // Each later sample is compared with the value at 0 by exact equality, so any difference at all
  // means not constant.
  const double at_zero = transfer_map(gstate, kGray, 0.0);
  // Every byte value: probing only the even ones would let a transfer that
  // differs at 255 alone pass as constant and collapse an image to one sample.
  for (int i = 1; i < 256; ++i)
    if (transfer_map(gstate, kGray, i / 255.0) != at_zero) return false;
  return true;
}

}  // namespace q5
