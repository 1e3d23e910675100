// The template reader on arbitrary bytes: it must never crash, hang or ask
// for memory the input does not account for, and whatever it read (all of
// a block, or the emptied template an error leaves) must write, read back
// and write again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/SignatureTree.h"
#include "tessel/model/KeywordReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessel;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ImpositionTemplateRef tpl(new ImpositionTemplate);
  CKeywordReader reader;
  reader.OpenBuffer(bytes);
  try {
    tpl->Read(reader);
  } catch (const KeywordSyntaxError&) {
    if (tpl->SignatureCount() != 0 || !tpl->CustomTree().empty()) std::abort();  // an error empties it
  }

  // What the build does with a custom tree.
  SignatureNodeList instances;
  CopySignatureTree(tpl->CustomTree(), instances, tpl.get());
  std::vector<SignatureRef> collected;
  CollectTreeSignatures(instances, collected, true);
  volatile int thickness = MaxNestThickness(instances);
  for (const auto& root : instances) thickness = thickness + root->NestedPageCount();

  std::string first;
  try {
    tpl->Write(first);
  } catch (const ImpositionValueError&) {
    std::abort();  // a name that was read fits a line
  }
  ImpositionTemplateRef again(new ImpositionTemplate);
  CKeywordReader second;
  second.OpenBuffer(first);
  try {
    again->Read(second);
  } catch (const KeywordSyntaxError&) {
    std::abort();  // what was written must read
  }
  std::string twice;
  again->Write(twice);
  if (twice != first) std::abort();
  return 0;
}
