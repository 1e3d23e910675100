// Arbitrary bytes through the image decoding filters (the target is chosen
// at build time by CODEC). Decoding may end only in the errors the filters
// raise for bad data, never in a crash, a hang or unbounded memory; the
// limits are lowered so that a header may not ask for big images.
//
// The fax targets take their parameters from the first three bytes. The
// round trip codes the rest of the input as image rows and decodes it again:
// the rows must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "q5/core/files/StringStreams.h"
#include "q5/core/filters/CcittFax.h"
#include "q5/core/filters/CodecLimits.h"
#include "q5/core/filters/DctDecode.h"
#include "q5/core/filters/JpxDecode.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Vm.h"

using namespace q5;

namespace {

STRINGSOURCE* source_over(const uint8_t* data, size_t size) {
  auto* source = new_stream<STRINGSOURCE>(false);
  source->set_buffer(const_cast<uint8_t*>(data), size);
  source->put_ptr = source->buf_end;
  return source;
}

CCITT_PARAMS fax_params(const uint8_t* p) {
  static const int ks[] = {-1, 0, 1, 2, 4, -1, 0, 3};
  CCITT_PARAMS params;
  params.K = ks[p[0] & 7];
  params.EndOfLine = p[0] & 8;
  params.EncodedByteAlign = p[0] & 16;
  params.BlackIs1 = p[0] & 32;
  params.EndOfBlock = !(p[0] & 64);
  params.DamagedRowsBeforeError = p[0] & 128 ? 3 : 0;
  params.Columns = 1 + ((p[1] << 8 | p[2]) % 2600);
  params.Rows = (p[1] & 0x80) ? p[2] % 32 : 0;
  return params;
}

// Reads everything; the status of the reading and of the closing.
int drain(FILTER* filter) {
  uint8_t buf[4096];
  int status = run_framed([&] {
    while (filter->read(buf, sizeof buf) > 0) {
    }
  });
  if (run_framed([&] { filter->close(); }) != 0) std::abort();
  return status;
}

[[maybe_unused]] void decode_image(const uint8_t* data, size_t size) {
  codec_limits.max_image_bytes = 1 << 20;
  codec_limits.max_codestream_bytes = 1 << 21;
  STRINGSOURCE* source = source_over(data, size);
  FILTER* filter = nullptr;
  int status = run_framed([&] {
#if CODEC == 1
    filter = new_stream<DCTDECODE>(false, source, false);
#else
    filter = JPXDECODE::make(source, false);
#endif
  });
  if (status == 0) status = drain(filter);
  if (status != 0 && status != E_ioerror) std::abort();
}

[[maybe_unused]] void decode_fax(const uint8_t* data, size_t size) {
  if (size < 3) return;
  FILTER* filter = new_stream<CCITTFAXDECODE>(false, source_over(data + 3, size - 3), false, fax_params(data));
  int status = drain(filter);
  if (status != 0 && status != E_ioerror) std::abort();
}

// Collects what an encoder writes.
class COLLECTOR : public FILTER {
public:
  explicit COLLECTOR(std::string* out) : out(out) {
    set_buffer(cell, sizeof cell);
    get_ptr = buf_end;
  }
  void flush(int) override {
    out->append(reinterpret_cast<char*>(buf_start), static_cast<size_t>(put_ptr - buf_start));
    put_ptr = buf_start;
    get_ptr = buf_end;
  }
  std::string* out;
  uint8_t cell[256];
};

[[maybe_unused]] void fax_round_trip(const uint8_t* data, size_t size) {
  if (size < 3) return;
  CCITT_PARAMS params = fax_params(data);
  params.Rows = 0;
  params.EndOfBlock = true;
  std::string rows(reinterpret_cast<const char*>(data + 3), size - 3);
  size_t row_bytes = (params.Columns + 7) / 8;
  rows.resize(rows.size() - rows.size() % row_bytes);
  // The pad bits of each row are not pixels.
  if (params.Columns % 8)
    for (size_t i = row_bytes - 1; i < rows.size(); i += row_bytes)
      rows[i] = static_cast<char>(rows[i] & (0xFF00 >> (params.Columns % 8)));
  std::string coded;
  auto* target = new_stream<COLLECTOR>(false, &coded);
  auto* encoder = new_stream<CCITTFAXENCODE>(false, target, false, params);
  if (run_framed([&] {
        encoder->write(rows.data(), rows.size());
        static_cast<FILTER*>(encoder)->close();
      }) != 0)
    std::abort();
  std::string back;
  FILTER* decoder = new_stream<CCITTFAXDECODE>(false, source_over(reinterpret_cast<const uint8_t*>(coded.data()), coded.size()), false, params);
  int status = run_framed([&] {
    uint8_t buf[4096];
    for (size_t n; (n = decoder->read(buf, sizeof buf)) > 0;) back.append(reinterpret_cast<char*>(buf), n);
  });
  if (run_framed([&] { decoder->close(); }) != 0 || status != 0) std::abort();
  if (params.Columns % 8)
    for (size_t i = row_bytes - 1; i < back.size(); i += row_bytes)
      back[i] = static_cast<char>(back[i] & (0xFF00 >> (params.Columns % 8)));
  if (back != rows) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (CODEC == 4 ? 1 << 16 : 1 << 20)) return 0;
  vm_reset();
#if CODEC <= 2
  decode_image(data, size);
#elif CODEC == 3
  decode_fax(data, size);
#else
  fax_round_trip(data, size);
#endif
  return 0;
}
