/*
 * Follows the JPEG marker structure byte by byte, so that a pass-through filter stops at the
 * end-of-image marker. fill copies source bytes into the buffer, feeds each one to the scanner,
 * then hands them all to passed. Segments are skipped by their length. After the start-of-scan
 * segment, entropy data run until a 0xFF is followed by neither a stuffed zero nor a restart
 * marker.
 */
#include "q5/devices/page/JpegPass.h"

namespace q5 {

bool JPEG_MARKER_SCAN::step(std::uint8_t c) {
  switch (where_) {
    case MARKERS:
      if (c == 0xFF) where_ = MARKER;
      return true;
    case MARKER:
    case ENTROPY_FF: {
      const bool entropy = where_ == ENTROPY_FF;
      if (c == 0xFF) return true;  // fill bytes
      if (entropy && (c == 0x00 || (c >= 0xD0 && c <= 0xD7))) {
        where_ = ENTROPY;
        return true;
      }
      if (c == 0xD9) {
        where_ = DONE;
        return false;
      }
      if (c == 0xD8 || c == 0x01 || (c >= 0xD0 && c <= 0xD7)) {
        where_ = MARKERS;
        return true;
      }
      marker_code_ = c;
      where_ = LENGTH1;
      return true;
    }
    case LENGTH1:
      left_ = std::uint32_t{c} << 8;
      where_ = LENGTH2;
      return true;
    case LENGTH2:
      left_ |= c;
      // The length counts its own two bytes; a length below 2 counts as an empty segment.
      left_ = left_ >= 2 ? left_ - 2 : 0;
      where_ = left_ ? SEGMENT : marker_code_ == 0xDA ? ENTROPY : MARKERS;
      return true;
    case SEGMENT:
      if (--left_ == 0) where_ = marker_code_ == 0xDA ? ENTROPY : MARKERS;
      return true;
    case ENTROPY:
      if (c == 0xFF) where_ = ENTROPY_FF;
      return true;
    default:
      return false;
  }
}

void JPEG_PASS_FILTER::fill() {
  get_ptr = put_ptr = buf_start;
  while (!scan_.done() && put_ptr < buf_end) {
    const int c = source->getc();
    if (c < 0) break;
    *put_ptr++ = static_cast<std::uint8_t>(c);
    if (!scan_.step(static_cast<std::uint8_t>(c))) break;
  }
  passed(buf_start, static_cast<std::size_t>(put_ptr - buf_start));
  if (put_ptr == buf_start || scan_.done()) status = STREAM_AT_END;
}

}  // namespace q5
