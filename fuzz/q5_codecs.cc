// Arbitrary bytes through the image decoding filters (the target is chosen
// at build time by CODEC). Decoding may end only in the errors the filters
// raise for bad data, never in a crash, a hang or unbounded memory; the
// limits are lowered so that a header may not ask for big images.
#include <cstdint>
#include <cstdlib>

#include "q5/core/CodecLimits.h"
#include "q5/core/DctDecode.h"
#include "q5/core/Errors.h"
#include "q5/core/JpxDecode.h"
#include "q5/core/StringStreams.h"
#include "q5/core/Vm.h"

using namespace q5;

namespace {

FILTER* build(FILTER* source) {
#if CODEC == 1
  return new_stream<DCTDECODE>(false, source, false);
#else
  return JPXDECODE::make(source, false);
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  vm_reset();
  codec_limits.max_image_bytes = 1 << 22;
  codec_limits.max_codestream_bytes = 1 << 21;
  auto* source = new_stream<STRINGSOURCE>(false);
  source->set_buffer(const_cast<uint8_t*>(data), size);
  source->put_ptr = source->buf_end;
  FILTER* filter = nullptr;
  int status = run_framed([&] {
    filter = build(source);
    uint8_t buf[4096];
    while (filter->read(buf, sizeof buf) > 0) {
    }
  });
  if (status != 0 && status != E_ioerror) std::abort();
  if (filter && run_framed([&] { filter->close(); }) != 0) std::abort();
  return 0;
}
