// The stream decoders on arbitrary bytes. One source file, built once per
// filter family with FILTER_FAMILY naming the family; the first input byte
// picks the parameters. Output is capped, so data that expands without end
// (which the decoders allow, being pulled on demand) cannot stall a run.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pdfio/ASCIIDecoders.h"
#include "pdfio/Error.h"
#include "pdfio/FlateDecoder.h"
#include "pdfio/LZWDecoder.h"
#include "pdfio/PredictorDecoder.h"
#include "pdfio/RunLengthDecoder.h"

namespace {

constexpr size_t kOutputCap = 1 << 20;

// Odd and small output sizes, so decoders stop and resume everywhere.
void Drain(PDFIO::Decoder& decoder, PDFIO::ByteInput& in, uint8_t selector) {
  std::vector<uint8_t> chunk(size_t(selector % 61) + 1);
  size_t total = 0;
  while (total < kOutputCap) {
    const size_t n = decoder.Decode(in, chunk.data(), chunk.size());
    if (n > chunk.size()) std::abort();
    if (n == 0) break;
    total += n;
  }
}

// Flate or LZW, optionally followed by a predictor chosen from the selector.
[[maybe_unused]] void DecodeWithPredictor(std::unique_ptr<PDFIO::Decoder> first, PDFIO::ByteInput& in, uint8_t selector) {
  if (selector & 0x80) {
    static const int kPredictors[] = {2, 10, 11, 12, 13, 14, 15, 1};
    static const int kBits[] = {1, 2, 4, 8};
    const auto params = PDFIO::PredictorParams::Make(kPredictors[selector & 7], (selector >> 3) % 4 + 1,
                                                     kBits[(selector >> 5) & 3], selector % 13 + 1);
    PDFIO::DecoderInput rows(*first, in, 64);
    PDFIO::PredictorDecoder predictor(params);
    Drain(predictor, rows, selector);
  } else {
    Drain(*first, in, selector);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  PDFIO::MemoryInput in(data + 1, size - 1);
  try {
#if FILTER_FAMILY == 1
    DecodeWithPredictor(std::make_unique<PDFIO::FlateDecoder>(), in, selector);
#elif FILTER_FAMILY == 2
    DecodeWithPredictor(std::make_unique<PDFIO::LZWDecoder>(selector & 1), in, selector);
#elif FILTER_FAMILY == 3
    PDFIO::RunLengthDecoder decoder;
    Drain(decoder, in, selector);
#else
    if (selector & 1) {
      PDFIO::ASCII85Decoder decoder;
      Drain(decoder, in, selector);
    } else {
      PDFIO::ASCIIHexDecoder decoder;
      Drain(decoder, in, selector);
    }
#endif
  } catch (PDFIO_ERROR_CODE) {
    // Bad data is reported, never a crash.
  }
  return 0;
}
