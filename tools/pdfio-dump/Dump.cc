/*
 * Prints what the PDFIO library reads from a PDF: the page count, each page's MediaBox, and
 * optionally the decoded size of every stream object. Dump opens the document, walks the pages,
 * then hands the document to DumpStreams. Library errors arrive as thrown PDFIO_ERROR_CODE values.
 * Each catch pops the PDFIO stack to zero before writing the error text.
 */
#include "tools/pdfio-dump/Dump.h"

#include <memory>
#include <set>

#include "common/Numbers.h"
#include "pdfio/Document.h"
#include "pdfio/Stack.h"

using namespace PDFIO;

namespace pdfio_dump {
namespace {

void WriteNumbers(const Object& array, std::ostream& out) {
  // Copied because Resolve rewrites its argument in place, and the parameter is const.
  Object a(array);
  if (Object::Resolve(a) != PDFOBJ_ARRAY) {
    out << "none";
    return;
  }
  out << '[';
  for (int i = 0; i < a.GetCount(); ++i) {
    Object item;
    a.GetAt(item, i);
    out << (i ? " " : "") << common::FormatShortest(item.GetNumber());
  }
  out << ']';
}

// Decodes every stream object once (objects in several sections are read
// through their newest entry).
void DumpStreams(Document& document, std::ostream& out, int& failures) {
  std::set<std::int32_t> seen;
  for (XrefSection* section = document.sections; section; section = section->next) {
    for (std::int32_t i = 0; i < section->count; ++i) {
      std::int32_t number = section->first + i;
      // Object number 0 is skipped, as is any number already met in an earlier section.
      if (number == 0 || !seen.insert(number).second) continue;
      Object object = Object::Ref(number, section->slots[i].generation, &document);
      try {
        if (Object::Resolve(object) != PDFOBJ_DICT || !object.DictValue()->stream) continue;
        std::unique_ptr<Stream> data(Object::OpenStream(object, 1));
        std::int64_t total = 0;
        char buffer[4096];
        for (std::int64_t n; (n = data->Read(buffer, sizeof buffer)) > 0;) total += n;
        out << "stream " << number << ": " << total << " bytes\n";
      } catch (PDFIO_ERROR_CODE code) {
        // A throw can leave entries on the PDFIO stack; popping them keeps the next object's
        // decode clean.
        PopTo(0);
        out << "stream " << number << ": " << ErrorText(code) << "\n";
        // A stream with an unsupported filter gets its line but leaves the exit status at 0.
        if (code != PDFIO_ERR_UNSUPPORTED) ++failures;
      }
    }
  }
}

}  // namespace

int Dump(const char* path, bool streams, std::ostream& out) {
  try {
    std::unique_ptr<Document> document(Document::Open(path, 0, nullptr));
    if (!document) {
      out << "error: cannot open " << path << "\n";
      return 1;
    }
    Object count;
    // Asking for page INT32_MAX yields the page count as an integer object.
    document->GetPage(count, INT32_MAX);
    const int pages = count.GetInt();
    out << "pages: " << pages << "\n";
    for (int i = 0; i < pages; ++i) {
      Object page;
      document->GetPage(page, i);
      if (page.Type() == PDFOBJ_INT) break;  // fewer pages than the tree's counts say
      Object::Resolve(page);
      // Copies MediaBox from an ancestor when the page lacks it, so the Lookup below finds it.
      Object::InheritKey(page, Atom(NameId::kMediaBox));
      Object box;
      page.Lookup(box, Atom(NameId::kMediaBox));
      out << "page " << i + 1 << " MediaBox ";
      WriteNumbers(box, out);
      out << "\n";
    }
    int failures = 0;
    if (streams) DumpStreams(*document, out, failures);
    PopTo(0);
    return failures ? 1 : 0;
  } catch (PDFIO_ERROR_CODE code) {
    PopTo(0);
    out << "error: PDFIO Error: " << ErrorText(code) << " (" << static_cast<int>(code) << ")\n";
    return 1;
  }
}

}  // namespace pdfio_dump
