// The floor of every keyword-file benchmark: one pass of the keyword reader
// over a text, token by token, keeping nothing.
#pragma once

#include <cstddef>
#include <string>

#include "tessel/model/KeywordReader.h"

namespace bench {

inline std::size_t CountKeywordTokens(const std::string& text) {
  tessel::CKeywordReader reader;
  reader.OpenBuffer(text);
  std::string token;
  double number = 0;
  std::size_t tokens = 0;
  while (reader.NextToken(token, number) != tessel::CKeywordReader::kEnd) ++tokens;
  return tokens;
}

}  // namespace bench
