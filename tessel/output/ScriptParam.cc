/*
 * Turns header definitions into parameter objects, and moves parameter values to and from preset
 * lines and body text. NextScriptToken splits a definition into words, quoted texts, ranges,
 * identifiers, numbers, truth values and widths. CScriptParam::Define takes the first word as the
 * token, keeps width and identifier tokens in the shared fields, and hands every other token to
 * the kind's TakeToken, then calls FinishDefinition. WritePresetLine writes keyword, quoted token
 * and value, and ReadPresetLine reads back the text after the keyword. Define expects a freshly
 * made parameter, because the text and list kinds remember whether their label was already taken.
 */
#include "tessel/output/ScriptParam.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

#include "common/Numbers.h"
#include "tessel/model/NumberPrefix.h"
#include "tessel/output/SheetPdf.h"

namespace tessel::output {
namespace {

// The underscore counts as a letter, so a token such as MY_SIZE reads as one word.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsParamDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Being noreturn lets NextScriptToken end on a call to Invalid without a return statement.
[[noreturn]] void Invalid(const char* what) { throw ScriptSyntaxError(what); }

// Commas are skipped like blanks, so "5,W40" gives two tokens; the range reader checks its comma
// before calling this.
void SkipSeparators(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && (IsBlank(text[pos]) || text[pos] == ',')) ++pos;
}

// Returns an empty word when `pos` is not at a letter or digit; callers check IsLetter first.
std::string ReadWord(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < text.size() && (IsLetter(text[pos]) || IsParamDigit(text[pos]))) ++pos;
  return std::string(text.substr(start, pos - start));
}

double ReadNumber(std::string_view text, std::size_t& pos) {
  double value = 0;
  // A used count of zero means no number starts at `pos`; `pos` moves only past the bytes actually
  // read.
  const std::size_t used = ParseDecimalPrefix(text.substr(pos), value);
  if (used == 0) Invalid("number expected");
  if (!std::isfinite(value)) Invalid("number out of range");
  pos += used;
  return value;
}

// Only `a` is upper-cased, so `b` must already be upper case; it is only ever "TRUE" or "FALSE".
// Example: "True" matches "TRUE".
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// A number used as an integer field: truncated toward zero; a value no
// 32-bit integer holds is refused rather than wrapped.
std::int32_t TruncatedInt(double v) {
  const double t = std::trunc(v);
  // The negated test also refuses NaN, since every comparison with NaN is false. Example: 2.9
  // gives 2, -2.9 gives -2, 3e9 is refused.
  if (!(t >= INT32_MIN && t <= INT32_MAX)) Invalid("integer out of range");
  return static_cast<std::int32_t>(t);
}

std::string EscapedPdf(const std::string& text) {
  // Room for four output bytes per input byte plus the terminator; the result is then cut at the
  // first zero byte.
  std::string buffer(text.size() * 4 + 1, '\0');
  EscapePdfString(text.c_str(), buffer.data());
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// The readers of preset lines, as the C conversions " \"%[^\"]\" ..." read
// them: blanks skipped, then a non-empty text between two double quotes.
bool ScanQuoted(std::string_view text, std::size_t& pos, std::string& out) {
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  // No escapes: the first quote after the opening one closes the text.
  if (pos >= text.size() || text[pos] != '"') return false;
  const std::size_t end = text.find('"', pos + 1);
  // An empty pair of quotes is refused, which is why an empty text value is written as kEmptyText.
  if (end == std::string_view::npos || end == pos + 1) return false;
  out.assign(text.substr(pos + 1, end - pos - 1));
  pos = end + 1;
  return true;
}

}  // namespace

// Example: " -12x" gives -12 with `pos` at 'x'; a lone "+" or "-" gives false. On false, `out` and
// `pos` are left unchanged.
bool ScanPresetInt(std::string_view text, std::size_t& pos, std::int32_t& out) {
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  std::size_t end = pos;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
  const std::size_t digits = end;
  while (end < text.size() && IsParamDigit(text[end])) ++end;
  if (end == digits) return false;
  // Digits that ParseInt32 cannot turn into a value make the line fail to convert, instead of
  // wrapping.
  const auto v = common::ParseInt32(text.substr(pos, end - pos));
  if (!v) return false;
  out = *v;
  pos = end;
  return true;
}

// Like ScanPresetInt, `out` and `pos` change only when a finite number is read.
bool ScanPresetDouble(std::string_view text, std::size_t& pos, double& out) {
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  double value = 0;
  const std::size_t used = ParseDecimalPrefix(text.substr(pos), value);
  if (used == 0 || !std::isfinite(value)) return false;
  out = value;
  pos += used;
  return true;
}

namespace {

// Takes any one non-space byte; ReadFlagLine then treats only '1' as on.
bool ScanChar(std::string_view text, std::size_t& pos, char& out) {
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos >= text.size()) return false;
  out = text[pos++];
  return true;
}

// The byte that stands for an empty text: an empty pair of quotes would
// not read back.
constexpr char kEmptyText = '\xBF';

// Layout kinds and kNone give an empty keyword, but layout items override WritePresetLine and
// never reach this. The trailing space separates the keyword from the quoted token.
const char* PresetKeyword(std::int32_t kind) {
  switch (kind) {
    case CScriptParam::kInt: return "ScriptIntParam ";
    case CScriptParam::kFloat: return "ScriptFloatParam ";
    case CScriptParam::kString: return "ScriptStringParam ";
    case CScriptParam::kStringPS: return "ScriptStringPSParam ";
    case CScriptParam::kBool: return "ScriptBoolParam ";
    case CScriptParam::kList: return "ScriptListParam ";
    case CScriptParam::kRadio: return "ScriptRadioParam ";
    case CScriptParam::kFolder: return "ScriptFolderParam ";
    case CScriptParam::kFile: return "ScriptFileParam ";
    default: return "";
  }
}

// Texts that go between double quotes in a preset line.
void CheckQuotable(const std::string& text, const char* what) {
  for (char c : text)
    if (c == '"' || c == '\r' || c == '\n' || c == '\0')
      throw std::invalid_argument(std::string("a preset line cannot carry this ") + what + ": " + text);
}

std::string LineStart(const CScriptParam& p) {
  // An empty token is refused because ScanQuoted would not read an empty pair of quotes back.
  CheckQuotable(p.token, "token");
  if (p.token.empty()) throw std::invalid_argument("a preset line needs a token");
  return std::string(PresetKeyword(p.kind)) + "\"" + p.token + "\" ";
}

// BOOL and RADIO carry one flag: "1"/"0" in preset lines, and either the
// digit or the word form in the body.
void WriteFlagLine(const CScriptParam& p, bool on, std::string& out) {
  // Example: a BOOL "SHOW" that is on gives `ScriptBoolParam "SHOW" 1`.
  out += LineStart(p) + (on ? "1" : "0") + "\n";
}

bool ReadFlagLine(std::string_view text, std::string& token, bool& on) {
  std::size_t pos = 0;
  std::string t;
  char c = 0;
  if (!ScanQuoted(text, pos, t) || !ScanChar(text, pos, c)) return false;
  // Both outputs are set only after both scans succeed, so a failed line leaves the parameter as
  // it was. Any flag byte other than '1', such as '7', reads as off.
  token = t;
  on = c == '1';
  return true;
}

const char* FlagText(bool wordForm, bool on) { return wordForm ? (on ? "true" : "false") : (on ? "1" : "0"); }

// A number or a truth value as a flag's default; false for other tokens.
bool TakeFlagDefault(const ScriptToken& t, bool& defaultOn, bool& wordForm) {
  // The last default token decides both the default and how the body prints it. Example: 0.5
  // truncates to 0, so the flag is off and prints as a digit.
  if (t.kind == ScriptToken::kNumber) {
    defaultOn = TruncatedInt(t.number) != 0;
    wordForm = false;
    return true;
  }
  if (t.kind == ScriptToken::kTruth) {
    defaultOn = t.truth;
    wordForm = true;
    return true;
  }
  return false;
}

}  // namespace

ScriptToken NextScriptToken(std::string_view text, std::size_t& pos, bool keywords) {
  ScriptToken t;
  SkipSeparators(text, pos);
  // At the end of the text the token keeps its kind kEnd, which ends the loop in Define.
  if (pos >= text.size()) return t;
  const char c = text[pos];
  if (IsLetter(c)) {
    t.text = ReadWord(text, pos);
    // "SIZE,5" or "W40(" throw here: a word must be followed by a blank or the end.
    if (pos < text.size() && !IsBlank(text[pos])) Invalid("a word must end at a blank");
    t.kind = ScriptToken::kWord;
    if (keywords) {
      if (EqualsNoCase(t.text, "TRUE") || EqualsNoCase(t.text, "FALSE")) {
        t.kind = ScriptToken::kTruth;
        t.truth = EqualsNoCase(t.text, "TRUE");
      } else if (t.text.size() > 1 && (t.text[0] == 'W' || t.text[0] == 'w') &&
                 t.text.find_first_not_of("0123456789", 1) == std::string::npos) {
        const auto width = common::ParseInt32(std::string_view(t.text).substr(1));
        if (!width) Invalid("control width out of range");
        t.kind = ScriptToken::kWidth;
        t.width = *width;
      }
    }
    return t;
  }
  if (c == '"') {
    const std::size_t end = text.find('"', pos + 1);
    if (end == std::string_view::npos) Invalid("quoted text without its closing quote");
    t.kind = ScriptToken::kQuoted;
    // Unlike preset lines, a header's quoted text may be empty and has no escapes.
    t.text.assign(text.substr(pos + 1, end - pos - 1));
    pos = end + 1;
    return t;
  }
  if (c == '[') {
    ++pos;
    SkipSeparators(text, pos);
    // Example: "[1, 10]" gives number 1 and maximum 10, while "[10,1]" throws below. Only blanks
    // are skipped after the minimum, so the comma must follow it.
    t.number = ReadNumber(text, pos);
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size() || text[pos] != ',') Invalid("range without its comma");
    SkipSeparators(text, pos);
    t.maximum = ReadNumber(text, pos);
    SkipSeparators(text, pos);
    if (pos >= text.size() || text[pos] != ']') Invalid("range without its closing bracket");
    ++pos;
    if (t.maximum < t.number) Invalid("range maximum below its minimum");
    t.kind = ScriptToken::kRange;
    return t;
  }
  if (c == '(') {
    ++pos;
    SkipSeparators(text, pos);
    // An identifier must start with a letter: "(USESIZE)" is taken, "(1A)" throws.
    if (pos >= text.size() || !IsLetter(text[pos])) Invalid("identifier expected");
    t.text = ReadWord(text, pos);
    SkipSeparators(text, pos);
    if (pos >= text.size() || text[pos] != ')') Invalid("identifier without its closing parenthesis");
    ++pos;
    t.kind = ScriptToken::kIdentifier;
    return t;
  }
  // A leading sign or dot starts a number, as in "-.5"; anything else, such as '%', throws below.
  if (IsParamDigit(c) || c == '-' || c == '+' || c == '.') {
    t.number = ReadNumber(text, pos);
    t.kind = ScriptToken::kNumber;
    return t;
  }
  Invalid("unexpected character");
}

// ---- base ----

void CScriptParam::EnableControls(bool on) {
  // Slots may be empty, for example in a copied parameter, whose controls start out empty.
  for (auto& control : controls.items)
    if (control) control->Enable(on);
}

bool CScriptParam::IsEqual(const CScriptParam& other) const {
  // Label, range and default are not compared; the subclasses add the current value.
  return token == other.token && kind == other.kind;
}

void CScriptParam::Define(std::string_view text) {
  std::size_t pos = 0;
  // Read without keywords, so a parameter may use TRUE or W40 as its token.
  ScriptToken first = NextScriptToken(text, pos, false);
  if (first.kind != ScriptToken::kWord) Invalid("a definition starts with its token");
  token = first.text;
  for (;;) {
    const ScriptToken t = NextScriptToken(text, pos, true);
    if (t.kind == ScriptToken::kEnd) break;
    if (t.kind == ScriptToken::kWidth) controlWidth = t.width;
    else if (t.kind == ScriptToken::kIdentifier) enablingId = t.text;
    else if (t.kind == ScriptToken::kWord || !TakeToken(t)) Invalid("token not taken by this kind");
  }
  // Runs after the last token, so the order of range and default in the definition does not
  // matter.
  FinishDefinition();
}

// Unknown kinds, kNone included, give null, which callers must check.
std::unique_ptr<CScriptParam> MakeScriptParam(std::int32_t kind) {
  switch (kind) {
    case CScriptParam::kInt: return std::make_unique<CScriptIntParam>();
    case CScriptParam::kFloat: return std::make_unique<CScriptFloatParam>();
    case CScriptParam::kString: return std::make_unique<CScriptStringParam>();
    case CScriptParam::kStringPS: return std::make_unique<CScriptStringPSParam>();
    case CScriptParam::kBool: return std::make_unique<CScriptBoolParam>();
    case CScriptParam::kList: return std::make_unique<CScriptListParam>();
    case CScriptParam::kRadio: return std::make_unique<CScriptRadioParam>();
    case CScriptParam::kNewLine:
    case CScriptParam::kSkipPixel: return std::make_unique<CScriptLayoutItem>(kind);
    case CScriptParam::kFolder: return std::make_unique<CScriptFolderParam>();
    case CScriptParam::kFile: return std::make_unique<CScriptFileParam>();
    default: return nullptr;
  }
}

// ---- layout items ----

std::unique_ptr<CScriptParam> CScriptLayoutItem::Clone() const {
  return std::make_unique<CScriptLayoutItem>(*this);
}

bool CScriptLayoutItem::IsEqual(const CScriptParam& other) const {
  // The cast is safe only because the base test, which compares kinds, runs first and the && stops
  // when it fails.
  return CScriptParam::IsEqual(other) && count == static_cast<const CScriptLayoutItem&>(other).count;
}

// Skips the base Define, so a layout item has no token, width or identifier; "8" sets count 8, and
// an empty text keeps count 1.
void CScriptLayoutItem::Define(std::string_view text) {
  std::size_t pos = 0;
  const ScriptToken t = NextScriptToken(text, pos, true);
  if (t.kind == ScriptToken::kEnd) return;
  if (t.kind != ScriptToken::kNumber) Invalid("a layout item takes only its count");
  count = TruncatedInt(t.number);
  if (NextScriptToken(text, pos, true).kind != ScriptToken::kEnd) Invalid("a layout item takes one token");
}

// ---- INT ----

void CScriptIntParam::WritePresetLine(std::string& out) const {
  out += LineStart(*this) + common::FormatInt(value) + "\n";
}

bool CScriptIntParam::ReadPresetLine(std::string_view text) {
  std::size_t pos = 0;
  std::string t;
  std::int32_t v = 0;
  if (!ScanQuoted(text, pos, t) || !ScanPresetInt(text, pos, v)) return false;
  token = t;
  value = v;
  return true;
}

std::unique_ptr<CScriptParam> CScriptIntParam::Clone() const { return std::make_unique<CScriptIntParam>(*this); }

bool CScriptIntParam::GetValueText(std::string& out) const {
  out = common::FormatInt(value);
  return true;
}

bool CScriptIntParam::IsEqual(const CScriptParam& other) const {
  return CScriptParam::IsEqual(other) && value == static_cast<const CScriptIntParam&>(other).value;
}

bool CScriptIntParam::TakeToken(const ScriptToken& t) {
  switch (t.kind) {
    case ScriptToken::kQuoted: label = t.text; return true;
    // A later number replaces an earlier one, and a later range replaces an earlier range.
    case ScriptToken::kNumber: defaultValue = TruncatedInt(t.number); return true;
    case ScriptToken::kRange:
      // Range ends are truncated too: "[1.5, 9.9]" gives 1 to 9.
      minimum = TruncatedInt(t.number);
      maximum = TruncatedInt(t.maximum);
      return true;
    default: return false;
  }
}

void CScriptIntParam::FinishDefinition() {
  // A default outside the range falls back to the minimum: "[1,10] 50" gives 1, and so does a
  // missing default, 0, with that range. Without a range any default passes.
  if (defaultValue < minimum || defaultValue > maximum) defaultValue = minimum;
  value = defaultValue;
}

// ---- FLOAT ----

void CScriptFloatParam::WritePresetLine(std::string& out) const {
  // Written with precision 6, while GetValueText uses 2 for the body text.
  out += LineStart(*this) + common::FormatFixed(value, 6) + "\n";
}

bool CScriptFloatParam::ReadPresetLine(std::string_view text) {
  std::size_t pos = 0;
  std::string t;
  double v = 0;
  if (!ScanQuoted(text, pos, t) || !ScanPresetDouble(text, pos, v)) return false;
  token = t;
  value = v;
  return true;
}

std::unique_ptr<CScriptParam> CScriptFloatParam::Clone() const { return std::make_unique<CScriptFloatParam>(*this); }

bool CScriptFloatParam::GetValueText(std::string& out) const {
  out = common::FormatFixed(value, 2);
  return true;
}

bool CScriptFloatParam::IsEqual(const CScriptParam& other) const {
  return CScriptParam::IsEqual(other) && value == static_cast<const CScriptFloatParam&>(other).value;
}

bool CScriptFloatParam::TakeToken(const ScriptToken& t) {
  switch (t.kind) {
    case ScriptToken::kQuoted: label = t.text; return true;
    case ScriptToken::kNumber: defaultValue = t.number; return true;
    case ScriptToken::kRange:
      minimum = t.number;
      maximum = t.maximum;
      return true;
    default: return false;
  }
}

void CScriptFloatParam::FinishDefinition() {
  // Same fallback as INT; without a range, minimum is -DBL_MAX and any default passes.
  if (defaultValue < minimum || defaultValue > maximum) defaultValue = minimum;
  value = defaultValue;
}

// ---- texts ----

void ScriptTextParam::WritePresetLine(std::string& out) const {
  CheckQuotable(value, "text");
  // The lone byte stands for the empty text: as a value it would read back
  // as nothing.
  if (value == std::string(1, kEmptyText)) throw std::invalid_argument("a preset line cannot carry the text \xBF");
  // An empty value goes out as kEmptyText between quotes, which ReadPresetLine turns back into an
  // empty value.
  out += LineStart(*this) + "\"" + (value.empty() ? std::string(1, kEmptyText) : value) + "\"\n";
}

bool ScriptTextParam::ReadPresetLine(std::string_view text) {
  std::size_t pos = 0;
  std::string t, v;
  if (!ScanQuoted(text, pos, t) || !ScanQuoted(text, pos, v)) return false;
  token = t;
  value = v == std::string(1, kEmptyText) ? std::string() : v;
  return true;
}

std::unique_ptr<CScriptParam> ScriptTextParam::Clone() const {
  // Made through MakeScriptParam so the copy has the same concrete class, because this class's
  // constructor is protected. Assigning the shared part then copies everything except the
  // controls.
  auto copy = MakeScriptParam(kind);
  static_cast<ScriptTextParam&>(*copy) = *this;
  return copy;
}

bool ScriptTextParam::GetValueText(std::string& out) const {
  // STRING_PS values go into the body as written; the other text kinds are escaped for PDF.
  out = kind == kStringPS ? value : EscapedPdf(value);
  return true;
}

bool ScriptTextParam::IsEqual(const CScriptParam& other) const {
  return CScriptParam::IsEqual(other) && value == static_cast<const ScriptTextParam&>(other).value;
}

bool ScriptTextParam::TakeToken(const ScriptToken& t) {
  if (t.kind == ScriptToken::kQuoted) {
    // The first quoted text is the label and any later one the default, the last one winning.
    // Example: "Name" "Bob" sets label Name and default Bob.
    if (labelTaken_) defaultValue = t.text;
    else label = t.text;
    labelTaken_ = true;
    return true;
  }
  // FOLDER and FILE refuse a number, so a number in their definition throws in Define.
  if (t.kind == ScriptToken::kNumber && (kind == kString || kind == kStringPS)) {
    maxLength = TruncatedInt(t.number);
    return true;
  }
  return false;
}

// ---- BOOL ----

void CScriptBoolParam::WritePresetLine(std::string& out) const { WriteFlagLine(*this, value, out); }

// Writes straight into this parameter's token and value, only when the line converts.
bool CScriptBoolParam::ReadPresetLine(std::string_view text) { return ReadFlagLine(text, token, value); }

std::unique_ptr<CScriptParam> CScriptBoolParam::Clone() const { return std::make_unique<CScriptBoolParam>(*this); }

bool CScriptBoolParam::GetValueText(std::string& out) const {
  out = FlagText(wordForm, value);
  return true;
}

bool CScriptBoolParam::IsEqual(const CScriptParam& other) const {
  return CScriptParam::IsEqual(other) && value == static_cast<const CScriptBoolParam&>(other).value;
}

bool CScriptBoolParam::TakeToken(const ScriptToken& t) {
  // Non-quoted tokens go to TakeFlagDefault; each quoted text replaces the label.
  if (t.kind != ScriptToken::kQuoted) return TakeFlagDefault(t, defaultValue, wordForm);
  label = t.text;
  return true;
}

// ---- LIST ----

void CScriptListParam::WritePresetLine(std::string& out) const {
  // The preset keeps the option's index, not its text.
  out += LineStart(*this) + common::FormatInt(selected) + "\n";
}

bool CScriptListParam::ReadPresetLine(std::string_view text) {
  std::size_t pos = 0;
  std::string t;
  std::int32_t v = 0;
  if (!ScanQuoted(text, pos, t) || !ScanPresetInt(text, pos, v)) return false;
  token = t;
  // An index past the options is lowered to the last one and a negative
  // one raised to the first: the value text must always name an option.
  const int last = static_cast<int>(options.size()) - 1;
  // Example with three options: 7 gives 2, -1 gives 0.
  selected = v > last ? last : v;
  if (selected < 0) selected = 0;
  return true;
}

std::unique_ptr<CScriptParam> CScriptListParam::Clone() const { return std::make_unique<CScriptListParam>(*this); }

bool CScriptListParam::GetValueText(std::string& out) const {
  // False, so that no text is substituted, when the index names no option.
  if (selected < 0 || static_cast<std::size_t>(selected) >= options.size()) return false;
  out = EscapedPdf(options[static_cast<std::size_t>(selected)]);
  return true;
}

bool CScriptListParam::IsEqual(const CScriptParam& other) const {
  return CScriptParam::IsEqual(other) && selected == static_cast<const CScriptListParam&>(other).selected;
}

bool CScriptListParam::TakeToken(const ScriptToken& t) {
  if (t.kind == ScriptToken::kQuoted) {
    // After the label, each quoted text adds an option in order, and index 0 is the first option
    // after the label.
    if (labelTaken_) options.push_back(t.text);
    else label = t.text;
    labelTaken_ = true;
    return true;
  }
  if (t.kind == ScriptToken::kNumber) {
    defaultIndex = TruncatedInt(t.number);
    return true;
  }
  return false;
}

void CScriptListParam::FinishDefinition() {
  // Example: "Mode" "A" "B" 2 throws, since 2 is past the last option; 1 selects "B".
  if (defaultIndex < 0 || static_cast<std::size_t>(defaultIndex) >= options.size())
    Invalid("list default index outside its options");
  selected = defaultIndex;
}

// ---- RADIO ----

void CScriptRadioParam::WritePresetLine(std::string& out) const { WriteFlagLine(*this, selected, out); }

// The flag read from the preset line goes into `selected`.
bool CScriptRadioParam::ReadPresetLine(std::string_view text) { return ReadFlagLine(text, token, selected); }

std::unique_ptr<CScriptParam> CScriptRadioParam::Clone() const { return std::make_unique<CScriptRadioParam>(*this); }

bool CScriptRadioParam::GetValueText(std::string& out) const {
  out = FlagText(wordForm, selected);
  return true;
}

bool CScriptRadioParam::IsEqual(const CScriptParam& other) const {
  return CScriptParam::IsEqual(other) && selected == static_cast<const CScriptRadioParam&>(other).selected;
}

bool CScriptRadioParam::TakeToken(const ScriptToken& t) {
  if (t.kind != ScriptToken::kQuoted) return TakeFlagDefault(t, defaultSelected, wordForm);
  // The first quoted text is the label; any later one replaces the group caption and sets
  // hasCaption.
  if (quotedSeen_++ == 0) {
    label = t.text;
  } else {
    groupCaption = t.text;
    hasCaption = true;
  }
  return true;
}

}  // namespace tessel::output
