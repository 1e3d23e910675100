/*
 * Reads the mappings out of a ToUnicode CMap's text without running it. SCANNER turns the text
 * into just the tokens the sections use: strings, names, words and array brackets. read_text_cmap
 * pulls tokens from it one at a time and tracks which section it is in. It gathers each entry's
 * strings in a pending list until the entry is complete, then keeps or drops it. A word or an
 * unexpected token ends the pending entry, so one broken entry never takes later ones with it.
 */
#include "q5/fonts/ToUnicode.h"

#include <cstdint>

namespace q5 {
namespace {

// other covers every token the sections cannot use: dictionary brackets, braces, a stray ")", and
// strings that are unusable or never closed.
enum class TOKEN { end, string, name, word, open_array, close_array, other };

// NUL counts as white space here along with the usual blanks.
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}
// Gives -1 for anything that is not a hexadecimal digit, so hex() can tell digits from other
// characters.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The PostScript tokens of the text, as far as a CMap's sections need them:
// strings (hexadecimal and literal) with their bytes, names, other words,
// array brackets; anything else is "other".
class SCANNER {
public:
  explicit SCANNER(std::string_view text) : t_(text) {}

  // Skips white space and % comments up to the end of their line, then classifies one token. "<<"
  // and ">>" are read as a single other token, so "<<" never starts a hex string.
  TOKEN next(std::string& value) {
    value.clear();
    for (;;) {
      while (at_ < t_.size() && is_space(t_[at_])) ++at_;
      if (at_ >= t_.size()) return TOKEN::end;
      if (t_[at_] != '%') break;
      while (at_ < t_.size() && t_[at_] != '\n' && t_[at_] != '\r') ++at_;
    }
    const char c = t_[at_++];
    switch (c) {
      case '(': return literal(value);
      case '<':
        if (at_ < t_.size() && t_[at_] == '<') {
          ++at_;
          return TOKEN::other;
        }
        return hex(value);
      case '>':
        if (at_ < t_.size() && t_[at_] == '>') ++at_;
        return TOKEN::other;
      case '[': return TOKEN::open_array;
      case ']': return TOKEN::close_array;
      case ')': case '{': case '}': return TOKEN::other;
      case '/': word(value); return TOKEN::name;
      default:
        // Only a character that is neither space nor delimiter reaches here, and '%' was consumed
        // as a comment above. word() therefore always takes at least this character, so the
        // scanner never stalls.
        --at_;
        word(value);
        return TOKEN::word;
    }
  }

private:
  void word(std::string& value) {
    while (at_ < t_.size() && !is_space(t_[at_]) && !is_delimiter(t_[at_])) value.push_back(t_[at_++]);
  }

  // After "<": the bytes up to ">"; a character that is not a digit or
  // space makes the token unusable.
  TOKEN hex(std::string& value) {
    bool sound = true;
    int high = -1;
    while (at_ < t_.size() && t_[at_] != '>') {
      const char c = t_[at_++];
      const int v = hex_value(c);
      if (v < 0) {
        // One stray character spoils the whole token, but reading goes on to the ">" so the next
        // token starts in the right place.
        sound = sound && is_space(c);
        continue;
      }
      if (high < 0) {
        high = v;
      } else {
        value.push_back(static_cast<char>(high << 4 | v));
        high = -1;
      }
    }
    // An unclosed string leaves at_ at the end of the text, so the next call returns end.
    if (at_ >= t_.size()) return TOKEN::other;  // never closed
    ++at_;
    // An odd digit count pads the last nibble with zero: "<41 4>" gives the bytes 0x41 and 0x40.
    if (high >= 0) value.push_back(static_cast<char>(high << 4));
    return sound ? TOKEN::string : TOKEN::other;
  }

  // After "(": the bytes up to the balancing ")", with the escapes.
  TOKEN literal(std::string& value) {
    // Unescaped parentheses nest, and the inner ones are kept as bytes: "(a(b)c)" gives a(b)c.
    int depth = 1;
    while (at_ < t_.size()) {
      char c = t_[at_++];
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) return TOKEN::string;
      if (c != '\\') {
        value.push_back(c);
        continue;
      }
      // A backslash at the very end of the text leaves the string unclosed.
      if (at_ >= t_.size()) break;
      c = t_[at_++];
      switch (c) {
        case 'n': value.push_back('\n'); break;
        case 'r': value.push_back('\r'); break;
        case 't': value.push_back('\t'); break;
        case 'b': value.push_back('\b'); break;
        case 'f': value.push_back('\f'); break;
        // A backslash before a line end joins the lines, and the pair \r\n counts as one line end.
        case '\r':
          if (at_ < t_.size() && t_[at_] == '\n') ++at_;
          break;
        case '\n': break;
        default:
          if (c >= '0' && c <= '7') {
            int v = c - '0';
            // Takes up to three octal digits: "\101" gives 0x41, and "\777" keeps only its low
            // byte, 0xFF.
            for (int i = 0; i < 2 && at_ < t_.size() && t_[at_] >= '0' && t_[at_] <= '7'; ++i) v = v * 8 + (t_[at_++] - '0');
            value.push_back(static_cast<char>(v & 0xFF));
          } else {
            // Any other escaped character stands for itself, which covers \\, \( and \).
            value.push_back(c);
          }
      }
    }
    return TOKEN::other;  // never closed
  }

  std::string_view t_;
  std::size_t at_ = 0;
};

// Source codes must be 1 to 4 bytes long, the same bound as the codespace ranges.
bool is_code(const std::string& s) { return !s.empty() && s.size() <= 4; }
bool is_destination(const std::string& s) { return !s.empty() && s.size() <= TEXT_CMAP_MAX_DESTINATION; }

enum class CMAP_SECTION { none, codespace, bfchar, bfrange };

}  // namespace

TEXT_CMAP read_text_cmap(std::string_view text) {
  TEXT_CMAP out;
  SCANNER scanner(text);
  CMAP_SECTION section = CMAP_SECTION::none;
  // Holds up to three strings: a range's lo and hi codes, then a bfrange destination.
  std::vector<std::string> pending;  // the strings of the entry being read
  bool in_array = false, array_sound = true;
  std::vector<std::string> array;
  auto drop = [&] {
    pending.clear();
    in_array = false;
  };
  // Keeps an entry only if its codes are 1 to 4 bytes, of equal length, and it has at least one
  // destination.
  auto add = [&](std::string lo, std::string hi, std::vector<std::string> to) {
    if (is_code(lo) && lo.size() == hi.size() && !to.empty())
      out.entries.push_back({std::move(lo), std::move(hi), std::move(to)});
  };
  std::string value;
  // Stops reading once the entry limit is reached, whatever text is left.
  while (out.entries.size() < TEXT_CMAP_MAX_ENTRIES) {
    const TOKEN token = scanner.next(value);
    if (token == TOKEN::end) break;
    if (token == TOKEN::word) {
      // A section begins and ends at its words; any other begins or ends
      // the one before (a section whose end is missing), and other words
      // break the entry being read.
      drop();
      if (value == "begincodespacerange") section = CMAP_SECTION::codespace;
      else if (value == "beginbfchar") section = CMAP_SECTION::bfchar;
      else if (value == "beginbfrange") section = CMAP_SECTION::bfrange;
      else if (value.rfind("begin", 0) == 0 || value.rfind("end", 0) == 0) section = CMAP_SECTION::none;
      continue;
    }
    if (section == CMAP_SECTION::none) continue;
    // An array is accepted only in place of a bfrange's destination, after exactly lo and hi.
    if (token == TOKEN::open_array && section == CMAP_SECTION::bfrange && pending.size() == 2 && !in_array) {
      in_array = true;
      array_sound = true;
      array.clear();
      continue;
    }
    if (token == TOKEN::close_array && in_array) {
      if (array_sound) add(pending[0], pending[1], std::move(array));
      drop();
      continue;
    }
    if (token != TOKEN::string) {
      drop();
      continue;
    }
    if (in_array) {
      // One empty or overlong destination, or more than TEXT_CMAP_MAX_ARRAY of them, spoils the
      // whole array, which is then dropped at "]".
      array_sound = array_sound && is_destination(value) && array.size() < TEXT_CMAP_MAX_ARRAY;
      if (array_sound) array.push_back(value);
      continue;
    }
    pending.push_back(value);
    if (section == CMAP_SECTION::codespace && pending.size() == 2) {
      if (is_code(pending[0]) && pending[0].size() == pending[1].size() && out.codespace.size() < TEXT_CMAP_MAX_RANGES)
        out.codespace.push_back({pending[0], pending[1]});
      drop();
    } else if (section == CMAP_SECTION::bfchar && pending.size() == 2) {
      // A bfchar entry has lo equal to hi, with its one destination.
      if (is_destination(pending[1])) add(pending[0], pending[0], {pending[1]});
      drop();
    } else if (section == CMAP_SECTION::bfrange && pending.size() == 3) {
      if (is_destination(pending[2])) add(pending[0], pending[1], {pending[2]});
      drop();
    }
  }
  return out;
}

}  // namespace q5
