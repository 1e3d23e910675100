// What the PDF writer and the PostScript page-file writer share: the
// process-wide state their command-line switches set, four settings of the
// settings file, and two readings of the graphics state (the current screen
// and whether the grey transfer is constant).
//
// Each writer's switch handler hands its words to parse_writer_switch, which
// updates the shared state and says what kind of word it was; the handler
// then decides which device to make current and whether it consumed the word.
// begin_job keeps the values the switches set: clearing them there would
// make "/freq=", "/angle=", "/noempty" and "/skipimages" accepted no-ops.
#pragma once

#include <cstdint>
#include <string_view>

namespace q5 {

// An unset screen value: the largest single-precision number as a double.
// Anything above 1e10 counts as unset.
constexpr double SCREEN_UNSET = 3.4028234663852886e38;
inline bool screen_value_set(double v) { return v <= 1e10; }

constexpr std::uint8_t WRITER_UNSET = 255;

// File modes of the PostScript writer.
constexpr std::uint8_t FILE_PER_PAGE = 0;
constexpr std::uint8_t FILE_PER_PDF_PAGE = 1;
constexpr std::uint8_t FILE_PER_JOB = 2;

struct WRITER_SWITCHES {
  double screen_frequency = SCREEN_UNSET;  // lines per inch
  double screen_angle = SCREEN_UNSET;      // degrees
  std::uint8_t image_encoding = WRITER_UNSET;  // 0 text, 1 binary
  std::uint8_t pass_jpeg = WRITER_UNSET;       // 0 re-encode, 1 pass through
  bool skip_empty = false;
  bool skip_images = false;
  std::uint8_t file_mode = FILE_PER_PAGE;
};
extern WRITER_SWITCHES writer_switches;

// What a word was to the writers.
enum class WRITER_WORD {
  NONE,        // not a writer word; nothing changed
  JPEG,        // "/jpeg", "/nojpeg": both writers see it, neither consumes it
  NOEMPTY,     // "/noempty": the PostScript writer sets it, nobody consumes it
  PS_OUTPUT,   // "/ps", "/ps=", "/poster", "/poster=": the PostScript writer
  PS_PREVIEW,  // "/ppv", "/ppv=": the PostScript writer with a preview sub-device
  PS_OPTION,   // "/sk", "/skipimages", "/freq=", "/angle=", "/ascii", "/bin":
               // the PostScript writer becomes current
};

// Applies a writer word to writer_switches. `value` is the text after the
// word's '=' (see SwitchHandler). Calling it twice with one word is harmless.
WRITER_WORD parse_writer_switch(std::string_view word, std::string_view value);

// The PostScript writer's reset: screen, encoding, JPEG choice and
// skip-empty back to their defaults (file mode and skip-images stay).
void writer_switches_reset_ps();
// The PDF writer's reset: screen unset and skip-empty off.
void writer_switches_reset_pdf();

// Settings, with the switches in force over them.
bool writer_pass_jpeg();         // "/jpeg", "/nojpeg", else PassJPEG
bool writer_binary_images();     // "/bin", "/ascii", else BinImages
bool writer_fix1pix();           // Fix1pix
std::int32_t writer_setup_space();  // SetupSpace cut to 0..1000000

// The frequency and angle of the graphics state's halftone: a setscreen or
// setcolorscreen array gives its fourth-last and third-last elements, a type
// 1 halftone dictionary its /Frequency and /Angle, anything else 60 and 0.
struct SCREEN_VALUES {
  double frequency = 60;
  double angle = 0;
  bool operator==(const SCREEN_VALUES&) const = default;
};
SCREEN_VALUES current_screen();

// True when the graphics state's grey transfer gives its value at 0 for
// every byte value 0..255.
bool transfer_is_constant();

}  // namespace q5
