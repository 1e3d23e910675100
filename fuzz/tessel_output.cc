// The sheet output's content translator on arbitrary content. With an empty
// rename map and no marked-content operator the copy must equal the input;
// with a small map it must end without a crash or unbounded memory.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "tessel/output/ContentTranslator.h"

using namespace PDFIO;
using tessel::output::CContentTranslator;
using tessel::output::RenameMap;

namespace {

std::string Run(std::string_view data, const RenameMap& map) {
  bool given = false;
  CContentTranslator::StreamSource source = [&]() -> std::unique_ptr<Stream> {
    if (given) return nullptr;
    given = true;
    return std::make_unique<Stream>(data.data(), static_cast<std::int64_t>(data.size()));
  };
  MemoryStream out;
  CContentTranslator translator(source, &map, &out);
  translator.Run();
  out.Flush();
  return std::string(reinterpret_cast<const char*>(out.Data()), static_cast<std::size_t>(out.Length()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);
  const RenameMap empty;
  const std::string copy = Run(data, empty);
  if (data.find("DP") == std::string_view::npos && data.find("BDC") == std::string_view::npos && copy != data)
    std::abort();

  static RenameMap map = [] {
    RenameMap m;
    for (int i = 0; i < tessel::output::kCategoryCount; ++i) {
      m.category[i] = Object::NewDict(2);
      m.category[i].SetKey(InternName("F1"), Object::NameObject(InternName("F1a")));
      m.category[i].SetKey(InternName("X"), Object::NameObject(InternName("a b")));
    }
    return m;
  }();
  Run(data, map);
  return 0;
}
