// The eexec operator and its decryption filter: the private part of a
// Type 1 font program is encrypted with the font format's eexec cipher,
// as binary bytes or as hex text, behind four random bytes.
#pragma once

#include "q5/core/filters/FilterKit.h"

namespace q5 {

constexpr std::uint16_t EEXEC_KEY = 55665;

// Decrypts one byte per refill and never reads ahead, so the interpreter
// leaves the source exactly where the encrypted program closed its file.
class EEXECFILTER : public INLINE_DECODER<1> {
public:
  EEXECFILTER(FILTER* src, bool close_src) : INLINE_DECODER(src, close_src) { status = STREAM_NO_AHEAD; }
  // Reads the first four characters (white space before them is skipped):
  // all hex digits mean hex text, anything else binary. The four random
  // plaintext bytes are decrypted and dropped.
  void start();
  void fill() override;
  void gc_mark(GC_MARKER& marker) override { mark_decoder(this, sizeof *this, marker); }
  const char* name() const override;

  std::uint16_t r = EEXEC_KEY;
  std::uint8_t binary = 0;

private:
  // The next cipher byte, or -1 at the end of the source.
  int next_cipher();
  std::uint8_t decrypt(std::uint8_t cipher);
};

// eexec: string|file|procedure -> ; runs the decrypted program with
// systemdict on the dictionary stack.
void op_eexec(OBJ*);

}  // namespace q5
