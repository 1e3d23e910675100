// Stream data is read through a chain of streams: a raw stream at the data
// in the document's file, a decryption stream when the document is
// encrypted, then one decode filter per entry of /Filter, each reading from
// the one before. Object::OpenStream builds the chain and returns its last
// stream; deleting that stream releases the whole chain.
//
// A filter is a FilterStream whose Fill decodes the next piece of its
// source into the buffer (begin_ .. end_, cursor_ at begin_) and sets
// atEnd_ when nothing more will come.
#pragma once

#include <cstdint>

#include "pdfio/Object.h"
#include "pdfio/Stream.h"

namespace PDFIO {

class FilterStream : public Stream {
public:
  // Takes ownership of `source`; reads through a 256-byte buffer.
  explicit FilterStream(Stream* source);
  ~FilterStream() override;

  // Detaches the source from its descriptor (the raw stream at the bottom
  // shares the document's, which must stay open), closes and deletes it,
  // then closes this stream.
  void Close() override;
  Stream* Source() const { return source_; }

  static constexpr std::size_t kBufferSize = 256;

protected:
  // A buffer for Fill, allocated on first use.
  void EnsureBuffer();

  Stream* source_;
};

// The first `n` bytes of its source.
class LimitedStream : public FilterStream {
public:
  LimitedStream(Stream* source, std::int64_t n);
  void Fill() override;

private:
  std::int64_t left_;
};

// Applies the filters of a stream dictionary's /Filter (a name or an array
// of names, with /DecodeParms alongside) on top of `chain`, which is
// replaced by each new top (after an error it is the top made so far).
// Returns the number of filters applied.
int BuildFilterChain(Stream*& chain, const Object& dictionary, const StreamInfo& info);

// The decode filter `name` over `source`, which it owns once it is made
// (on an error the caller still owns `source`); null for a Crypt filter
// that does nothing. Unknown and image filters raise
// PDFIO_ERR_UNSUPPORTED. `index` is the filter's place in /Filter.
Stream* CreateDecodeFilter(Stream* source, const Object& name, const Object& parameters, int index,
                           const StreamInfo& info);

}  // namespace PDFIO
