/*
 * All the message functions end in ShowMessageText, which builds a MessageBoxDlg from the catalog
 * texts and runs it modally. ShowMessageF first picks a usable format with MessageFormat, then
 * fills it through VFormat. CatalogEntry hands back a shared empty entry for a missing section or
 * id, so callers always get a valid reference.
 */
#include "tessel/app/frame/ShowMessage.h"

#include <cstdarg>
#include <cstdio>

#include "tessel/app/frame/FileDrop.h"
#include "tessel/app/frame/MessageBoxDlg.h"

namespace tessel {
namespace {

// The text is formatted in two passes: first its length is measured, then it is written. For
// example, "%d" with 42 gives n = 2, a buffer of 3 for the terminating NUL, and then a resize to
// 2. An error or an empty result (n <= 0) gives an empty string.
std::string VFormat(const char* format, va_list args) {
  va_list measure;
  // The measuring call uses up its va_list, so it works on a copy and `args` stays intact for the
  // second pass.
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n <= 0) return {};
  std::string out(std::size_t(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(std::size_t(n));
  return out;
}

}  // namespace

int ShowMessageText(const CTextCatalogEntry& caption, const std::string& text, const CTextCatalogEntry& buttons,
                    int defaultButton, int cancelButton, int kind) {
  MessageBoxDlg box(caption.Text(), text, buttons.Text(), defaultButton, cancelButton, kind);
  return box.DoModal();
}

int ShowMessage(const CTextCatalogEntry& caption, const CTextCatalogEntry& text, const CTextCatalogEntry& buttons,
                int defaultButton, int cancelButton, int kind) {
  return ShowMessageText(caption, text.Text(), buttons, defaultButton, cancelButton, kind);
}

int ShowMessageList(const CTextCatalogEntry& caption, const CTextCatalogEntry& header,
                    const std::vector<std::string>& lines, const CTextCatalogEntry& buttons, int defaultButton,
                    int cancelButton, int kind) {
  std::string text = header.Text();
  // Each line is preceded by "\r\n". For example, header "A" with lines {"x", "y"} gives
  // "A\r\nx\r\ny".
  for (const std::string& line : lines) text += "\r\n" + line;
  return ShowMessageText(caption, text, buttons, defaultButton, cancelButton, kind);
}

bool ConfirmFileDrop(std::size_t workFiles, const std::vector<NotAddedFile>& others) {
  std::vector<std::string> lines;
  bool noWorkFiles = true;
  for (const NotAddedFile& other : others) {
    lines.push_back(other.Line());
    // The flag stays true only if every other file is flagged noWorkFile; an empty list leaves it
    // true.
    noWorkFiles = noWorkFiles && other.noWorkFile;
  }
  // Only the two counts decide the case; the lines are used only for the message.
  switch (DecideFileDrop(workFiles, others.size())) {
    case FileDrop::kNothing: return false;
    case FileDrop::kAdd: return true;
    case FileDrop::kRefuse:
      ShowMessageList(MessageBoxEntry(503), CatalogEntry("WorkPagesBar", 8), lines, MessageBoxEntry(3), 1, 1, 3);
      return false;
    case FileDrop::kAsk:
      // A damaged work file is no "not preprocessed" file: the question
      // then says only that the files cannot be added.
      return ShowMessageList(MessageBoxEntry(503), CatalogEntry("WorkPagesBar", noWorkFiles ? 4 : 9), lines,
                             MessageBoxEntry(2), 2, 2, 3) == 1;
  }
  // This is reached only by a value outside the four cases.
  return false;
}

const char* MessageFormat(const CTextCatalogEntry& format) {
  const char* builtIn = format.BuiltIn();
  // The built-in text wins only when it exists and its conversions differ from the catalog text's;
  // otherwise the catalog text is used.
  if (builtIn && !SameConversions(format.Text(), builtIn)) return builtIn;
  return format.c_str();
}

std::string FormatMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  return text;
}

int ShowMessageF(const CTextCatalogEntry& caption, const CTextCatalogEntry& format, const CTextCatalogEntry& buttons,
                 int defaultButton, int cancelButton, int kind, ...) {
  va_list args;
  // The variable arguments start after `kind`, the last named parameter.
  va_start(args, kind);
  const std::string text = VFormat(MessageFormat(format), args);
  va_end(args);
  return ShowMessageText(caption, text, buttons, defaultButton, cancelButton, kind);
}

const CTextCatalogEntry& CatalogEntry(std::string_view sectionName, int id) {
  // A single static empty entry serves every failed lookup, so the returned reference never
  // dangles.
  static const CTextCatalogEntry none(0, nullptr);
  CTextCatalogSection* section = TextCatalog::Instance().FindSection(sectionName);
  const CTextCatalogEntry* entry = section ? section->Find(id) : nullptr;
  return entry ? *entry : none;
}

const CTextCatalogEntry& MessageBoxEntry(int id) { return CatalogEntry("MessageBox", id); }

}  // namespace tessel
