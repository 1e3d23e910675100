#include "q5/core/filters/JpxDecode.h"

#include <openjpeg.h>
// openjpeg.h defines INLINE, a name our own headers use for constants.
#undef INLINE

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "q5/core/filters/CodecLimits.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"

namespace q5 {

namespace {

const char kJpxDecodeName[] = "JPXDecode";
constexpr std::size_t BLOCK_SIZE = 8192;
const std::uint8_t JP2_SIGNATURE[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr std::uint32_t BOX_JP2C = 0x6A703263;  // "jp2c"

// The compressed data, read from the source block by block as far as the
// structure of the data shows it reaches.
class CODESTREAM {
public:
  explicit CODESTREAM(FILTER* s) : source(s) {}

  // True when the first n bytes are held; reads more blocks as needed.
  bool have(std::uint64_t n) {
    if (n > codec_limits.max_codestream_bytes) {
      too_large = true;
      return false;
    }
    while (bytes.size() < n && !ended) read_block();
    return bytes.size() >= n;
  }
  void read_to_end() {
    while (!ended) {
      if (bytes.size() + BLOCK_SIZE > codec_limits.max_codestream_bytes) {
        too_large = true;
        return;
      }
      read_block();
    }
  }
  std::uint32_t be16(std::uint64_t at) const { return (bytes[at] << 8) | bytes[at + 1]; }
  std::uint32_t be32(std::uint64_t at) const { return (be16(at) << 16) | be16(at + 2); }
  std::uint64_t be64(std::uint64_t at) const { return (std::uint64_t(be32(at)) << 32) | be32(at + 4); }

  std::vector<std::uint8_t> bytes;
  bool too_large = false;

private:
  void read_block() {
    std::size_t old = bytes.size();
    bytes.resize(old + BLOCK_SIZE);
    std::size_t n = source->read(bytes.data() + old, BLOCK_SIZE);
    bytes.resize(old + n);
    if (n < BLOCK_SIZE) ended = true;
  }

  FILTER* source;
  bool ended = false;
};

// A JP2 file: box after box up to and including the code-stream box.
void collect_jp2(CODESTREAM& cs) {
  std::uint64_t pos = 0;
  while (cs.have(pos + 8)) {
    std::uint64_t length = cs.be32(pos);
    std::uint32_t type = cs.be32(pos + 4);
    std::uint64_t header = 8;
    if (length == 1) {
      if (!cs.have(pos + 16)) return;
      length = cs.be64(pos + 8);
      header = 16;
    }
    if (length == 0) {  // the last box: it runs to the end of the data
      cs.read_to_end();
      return;
    }
    if (length < header || length > codec_limits.max_codestream_bytes) return;  // the decoder judges it
    if (!cs.have(pos + length)) return;
    pos += length;
    if (type == BOX_JP2C) return;
  }
}

// A bare code stream: marker segments, then tile parts, up to the
// end-of-code-stream marker.
void collect_j2k(CODESTREAM& cs) {
  std::uint64_t pos = 2;  // after SOC
  while (cs.have(pos + 2) && cs.bytes[pos] == 0xFF) {
    std::uint8_t marker = cs.bytes[pos + 1];
    if (marker == 0xD9) return;  // EOC
    if (!cs.have(pos + 4)) return;
    if (marker == 0x90) {  // SOT: the tile part's length counts from the marker
      if (!cs.have(pos + 12)) return;
      std::uint64_t psot = cs.be32(pos + 6);
      if (psot == 0) {  // the last tile part runs to EOC
        cs.read_to_end();
        return;
      }
      if (psot < 12) return;
      pos += psot;
    } else {
      std::uint32_t length = cs.be16(pos + 2);
      if (length < 2) return;
      pos += 2 + length;
    }
  }
}

// A tile part that claims to run past the data held (cut short, or a
// damaged length) becomes the last one, running to the end of the data, so
// the decoder never allocates for bytes that do not exist. The decoder finds
// tile parts by their markers even behind damaged segments, so every SOT
// marker segment is looked at; the pattern cannot occur in coded data.
void cut_overlong_tile_parts(CODESTREAM& cs) {
  std::vector<std::uint8_t>& b = cs.bytes;
  for (std::size_t i = 0; i + 12 <= b.size(); ++i) {
    if (b[i] != 0xFF || b[i + 1] != 0x90 || b[i + 2] != 0 || b[i + 3] != 10) continue;
    std::uint64_t psot = cs.be32(i + 6);
    if (psot != 0 && (psot < 12 || i + psot > b.size())) std::memset(&b[i + 6], 0, 4);
  }
}

// Where the code stream starts: 0 for a bare one, the contents of the jp2c
// box in a JP2 file.
std::uint64_t codestream_start(const CODESTREAM& cs, bool jp2) {
  if (!jp2) return 0;
  std::uint64_t pos = 0;
  while (pos + 8 <= cs.bytes.size()) {
    std::uint64_t length = cs.be32(pos), header = 8;
    if (length == 1) {
      if (pos + 16 > cs.bytes.size()) break;
      length = cs.be64(pos + 8);
      header = 16;
    }
    if (cs.be32(pos + 4) == BOX_JP2C) return pos + header;
    if (length < header || length > cs.bytes.size() - pos) break;
    pos += length;
  }
  return cs.bytes.size();
}

// The image size marker, read before the decoder sees it: an image beyond
// the limits, or one cut into very many tiny tiles (every tile costs the
// decoder time and memory of its own, from the header on), is refused. Up to
// 4096 tiles are always fine; beyond that they must average 4096 samples.
bool size_acceptable(const CODESTREAM& cs, std::uint64_t soc) {
  std::uint64_t at = soc + 2;
  if (at + 40 > cs.bytes.size() || cs.be16(at) != 0xFF51) return true;  // the decoder judges it
  std::uint64_t x = cs.be32(at + 6), y = cs.be32(at + 10), xo = cs.be32(at + 14), yo = cs.be32(at + 18);
  std::uint64_t tw = cs.be32(at + 22), th = cs.be32(at + 26), txo = cs.be32(at + 30), tyo = cs.be32(at + 34);
  std::uint64_t comps = cs.be16(at + 38);
  if (x <= xo || y <= yo || tw == 0 || th == 0 || x <= txo || y <= tyo) return true;
  std::uint64_t samples = 0;
  bool overflow = __builtin_mul_overflow(x - xo, y - yo, &samples) || __builtin_mul_overflow(samples, comps, &samples);
  std::uint64_t tiles = ((x - txo + tw - 1) / tw) * ((y - tyo + th - 1) / th);  // both factors below 2^32
  if (overflow || samples > codec_limits.max_image_bytes) {
    err_printf("JPXDecode: image too large\n");
    return false;
  }
  if (tiles > 4096 + samples / 4096) {
    err_printf("JPXDecode: too many tiles\n");
    return false;
  }
  return true;
}

// OpenJPEG reads the collected bytes from memory.
struct MEMORY_INPUT {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

OPJ_SIZE_T memory_read(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* m = static_cast<MEMORY_INPUT*>(user);
  std::size_t n = std::min<std::size_t>(count, m->size - m->pos);
  if (n == 0) return static_cast<OPJ_SIZE_T>(-1);
  std::memcpy(buffer, m->data + m->pos, n);
  m->pos += n;
  return n;
}

OPJ_OFF_T memory_skip(OPJ_OFF_T count, void* user) {
  auto* m = static_cast<MEMORY_INPUT*>(user);
  if (count < 0) {
    std::size_t back = std::min<std::size_t>(static_cast<std::size_t>(-count), m->pos);
    m->pos -= back;
    return -static_cast<OPJ_OFF_T>(back);
  }
  std::size_t ahead = std::min<std::size_t>(static_cast<std::size_t>(count), m->size - m->pos);
  m->pos += ahead;
  return count;
}

OPJ_BOOL memory_seek(OPJ_OFF_T offset, void* user) {
  auto* m = static_cast<MEMORY_INPUT*>(user);
  if (offset < 0 || static_cast<std::uint64_t>(offset) > m->size) return OPJ_FALSE;
  m->pos = static_cast<std::size_t>(offset);
  return OPJ_TRUE;
}

// The library's messages are only kept (the last error), never acted on in
// the callback.
struct MESSAGES {
  char last_error[256];
};
void keep_error(const char* text, void* user) {
  std::snprintf(static_cast<MESSAGES*>(user)->last_error, sizeof MESSAGES::last_error, "%s", text);
}
void ignore_message(const char*, void*) {}

struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// Decodes the collected data; null when no image results.
ImagePtr decode_image(const CODESTREAM& cs, bool jp2, bool indexed) {
  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!codec) return nullptr;
  MESSAGES messages{};
  opj_set_error_handler(codec.get(), keep_error, &messages);
  opj_set_warning_handler(codec.get(), ignore_message, nullptr);
  opj_set_info_handler(codec.get(), ignore_message, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  // An Indexed image wants the palette indexes, not the colours.
  if (indexed) params.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
  if (!opj_setup_decoder(codec.get(), &params)) return nullptr;
  // Data that ends early still gives the image as far as it goes.
  opj_decoder_set_strict_mode(codec.get(), OPJ_FALSE);

  MEMORY_INPUT input{cs.bytes.data(), cs.bytes.size(), 0};
  std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(64 * 1024, OPJ_TRUE));
  if (!stream) return nullptr;
  opj_stream_set_user_data(stream.get(), &input, nullptr);
  opj_stream_set_user_data_length(stream.get(), input.size);
  opj_stream_set_read_function(stream.get(), memory_read);
  opj_stream_set_skip_function(stream.get(), memory_skip);
  opj_stream_set_seek_function(stream.get(), memory_seek);

  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw)) {
    opj_image_destroy(raw);
    return nullptr;
  }
  ImagePtr image(raw);
  // What decoding will allocate is known from the header: check it first.
  std::uint64_t samples = 0;
  for (OPJ_UINT32 i = 0; i < image->numcomps; ++i) samples += std::uint64_t(image->comps[i].w) * image->comps[i].h;
  if (image->numcomps == 0 || samples > codec_limits.max_image_bytes) {
    err_printf("JPXDecode: image too large\n");
    return nullptr;
  }
  if (!opj_decode(codec.get(), stream.get(), image.get())) return nullptr;
  opj_end_decompress(codec.get(), stream.get());
  for (OPJ_UINT32 i = 0; i < image->numcomps; ++i)
    if (!image->comps[i].data) return nullptr;
  return image;
}

}  // namespace

JPXDECODE* JPXDECODE::make(FILTER* src, bool close_src) {
  bool indexed = jpx_current_space_is_indexed && jpx_current_space_is_indexed();
  CODESTREAM cs(src);
  bool jp2 = false;
  if (cs.have(12) && std::memcmp(cs.bytes.data(), JP2_SIGNATURE, 12) == 0) {
    jp2 = true;
    collect_jp2(cs);
  } else if (cs.have(2) && cs.bytes[0] == 0xFF && cs.bytes[1] == 0x4F) {
    collect_j2k(cs);
  } else {
    raise_ioerror();  // neither a JP2 file nor a code stream
  }
  if (cs.too_large) err_printf("JPXDecode: data too large\n");
  cut_overlong_tile_parts(cs);
  if (!size_acceptable(cs, codestream_start(cs, jp2))) raise_ioerror();
  ImagePtr image = decode_image(cs, jp2, indexed);
  if (!image) raise_ioerror();

  // The delivered components.
  int components[3] = {0, 1, 2};
  int count;
  OPJ_COLOR_SPACE space = image->color_space;
  if (space == OPJ_CLRSPC_UNKNOWN || space == OPJ_CLRSPC_UNSPECIFIED)
    space = image->numcomps >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
  if (indexed || space == OPJ_CLRSPC_GRAY) {
    count = 1;
  } else if (space == OPJ_CLRSPC_SRGB) {
    count = 3;
  } else {
    out_printf("Cannot handle JPX colorspace %X\n", static_cast<unsigned>(image->color_space));
    raise_ioerror();
  }
  if (image->numcomps < static_cast<OPJ_UINT32>(count)) {
    out_printf("JPX: missing color component\n");
    raise_ioerror();
  }
  const opj_image_comp_t& first = image->comps[components[0]];
  if (first.prec != 8) {
    out_printf("Funny JPX depth: %d\n", static_cast<int>(first.prec));
    raise_ioerror();
  }
  for (int i = 0; i < count; ++i) {
    const opj_image_comp_t& c = image->comps[components[i]];
    if (c.w != first.w || c.h != first.h || c.prec != first.prec || c.x0 != 0 || c.y0 != 0 || c.sgnd) {
      out_printf("Funny JPX geometry\n");
      raise_ioerror();
    }
  }
  if (first.w == 0 || first.h == 0) raise_ioerror();
  auto* f = new_stream<JPXDECODE>(false, src, close_src, image.release(), count, components);
  return f;
}

JPXDECODE::JPXDECODE(FILTER* src, bool close_src, opj_image* img, int count, const int* components)
    : DECODINGFILTER(src, close_src), image(img), ncomps(count), comps{0, 0, 0} {
  for (int i = 0; i < count; ++i) comps[i] = components[i];
  width = image->comps[comps[0]].w;
  height = image->comps[comps[0]].h;
  set_buffer(nullptr, std::size_t(width) * static_cast<std::size_t>(ncomps));
}

void JPXDECODE::fill() {
  drop_buffer();
  if (!image || next_row >= height) {
    status = STREAM_AT_END;
    return;
  }
  std::uint8_t* out = buf_start;
  std::size_t offset = std::size_t(next_row) * width;
  for (int c = 0; c < ncomps; ++c) {
    const OPJ_INT32* in = image->comps[comps[c]].data + offset;
    std::uint8_t* o = out + c;
    for (std::uint32_t x = 0; x < width; ++x, o += ncomps) *o = static_cast<std::uint8_t>(std::clamp<OPJ_INT32>(in[x], 0, 255));
  }
  ++next_row;
  put_ptr = buf_end;
}

void JPXDECODE::close() {
  opj_image_destroy(image);
  image = nullptr;
  DECODINGFILTER::close();
}

void JPXDECODE::gc_mark(GC_MARKER& marker) {
  if (marker.mark_range(this, sizeof *this) && source) source->gc_mark(marker);
}

const char* JPXDECODE::name() const { return kJpxDecodeName; }

FILTER* build_jpx_decode(FILTER_ARGS& args) {
  bool close_source;
  FILTER* src = args.take_source(&close_source);
  return JPXDECODE::make(src, close_source);
}

}  // namespace q5
