// Opening stream data, and the filter streams every decoder builds on.
#include <memory>

#include "pdfio/Document.h"
#include "pdfio/Filters.h"

namespace PDFIO {
namespace {

// The bottom of a chain: reads the document's file through its descriptor,
// which it shares and never closes.
class RawStream : public Stream {
public:
  explicit RawStream(int fd) : Stream(fd) {}
  ~RawStream() override { fd_ = -1; }
  void Close() override {
    fd_ = -1;
    Stream::Close();
  }
};

}  // namespace

FilterStream::FilterStream(Stream* source) : Stream(-1), source_(source) {}

FilterStream::~FilterStream() {
  try {
    FilterStream::Close();
  } catch (...) {
  }
}

void FilterStream::EnsureBuffer() {
  if (!begin_) SetBuffer(nullptr, kBufferSize);
}

void FilterStream::Close() {
  if (source_) {
    source_->SetDescriptor(-1);
    Stream* source = source_;
    source_ = nullptr;
    delete source;
  }
  Stream::Close();
}

LimitedStream::LimitedStream(Stream* source, std::int64_t n) : FilterStream(source), left_(n < 0 ? 0 : n) {
  if (left_ == 0) atEnd_ = true;
}

void LimitedStream::Fill() {
  EnsureBuffer();
  std::int64_t want = limit_ - begin_;
  if (want > left_) want = left_;
  std::int64_t got = source_ ? source_->Read(begin_, want) : 0;
  left_ -= got;
  cursor_ = begin_;
  end_ = begin_ + got;
  position_ += got;
  if (got < want || left_ == 0) atEnd_ = true;
}

int BuildFilterChain(Stream*& chain, const Object& dictionary, const StreamInfo& info) {
  Object filters, parameters;
  dictionary.Lookup(filters, Atom(NameId::kFilter));
  dictionary.Lookup(parameters, Atom(NameId::kDecodeParms));
  Object::Resolve(parameters);
  int applied = 0;
  auto apply = [&](const Object& name, const Object& params, int index) {
    if (Object::Resolve(const_cast<Object&>(name)) != PDFOBJ_NAME) ThrowTypeError();
    Object p(params);
    Object::Resolve(p);
    if (Stream* next = CreateDecodeFilter(chain, name, p, index, info)) {
      chain = next;
      ++applied;
    }
  };
  // Parameters are a dictionary (or nothing) for one filter, an array of
  // them for a list of filters.
  const PDFIO_OBJECT_TYPE parametersType = parameters.Type();
  if (parametersType != PDFOBJ_NULL && parametersType != PDFOBJ_DICT && parametersType != PDFOBJ_ARRAY)
    ThrowTypeError();
  switch (Object::Resolve(filters)) {
    case PDFOBJ_NULL:
      return 0;
    case PDFOBJ_NAME: {
      // One filter with a parameter array takes its first element.
      Object params = parameters;
      if (parametersType == PDFOBJ_ARRAY) {
        if (parameters.GetCount() == 0) ThrowRangeError();
        parameters.GetAt(params, 0);
      }
      apply(filters, params, 0);
      return applied;
    }
    case PDFOBJ_ARRAY: {
      const int count = filters.GetCount();
      for (int i = 0; i < count; ++i) {
        Object name, params;
        filters.GetAt(name, i);
        if (parameters.Type() == PDFOBJ_ARRAY) {
          // A parameter array must cover every filter; the array's own nulls
          // are how a file says "no parameters" for one of them.
          if (i >= parameters.GetCount()) ThrowRangeError();
          parameters.GetAt(params, i);
        } else {
          params = parameters;
        }
        apply(name, params, i);
      }
      return applied;
    }
    default:
      ThrowTypeError();
  }
}

Stream* Object::OpenStream(Object& object, int decode) {
  if (Resolve(object) != PDFOBJ_DICT) ThrowTypeError();
  const StreamInfo* found = object.DictValue()->stream.get();
  if (!found || !found->document) ThrowTypeError();
  const StreamInfo info = *found;
  Document* document = info.document;

  std::unique_ptr<Stream> chain;
  if (found->offset < 0) {
    // Data held in memory by the record: read a view of it.
    auto* memory = dynamic_cast<MemoryStream*>(found->source);
    if (!memory) ThrowTypeError();
    chain = std::make_unique<Stream>(reinterpret_cast<const char*>(memory->Data()), memory->Length());
  } else {
    if (!document->fileStream || document->fileStream->Descriptor() < 0) ThrowTypeError();
    chain = std::make_unique<RawStream>(document->fileStream->Descriptor());
    chain->Seek(info.offset);
  }
  std::unique_ptr<Stream> owned(document->WrapDecryption(chain.release(), info));
  if (decode) {
    // The chain's top owns everything below it, also when a filter fails.
    Stream* top = owned.release();
    int applied;
    try {
      applied = BuildFilterChain(top, object, info);
    } catch (...) {
      top->SetDescriptor(-1);  // the raw stream's descriptor is the document's
      delete top;
      throw;
    }
    owned.reset(top);
    if (applied > 0) return owned.release();
  }
  Object length;
  object.Lookup(length, Atom(NameId::kLength));
  if (Resolve(length) != PDFOBJ_INT) ThrowTypeError();
  return new LimitedStream(owned.release(), length.IntValue());
}

}  // namespace PDFIO
