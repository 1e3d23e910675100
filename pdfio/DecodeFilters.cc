// The decode filters by name. Abbreviations are accepted wherever the full
// names are; the image codecs and unknown filters are refused rather than
// handing out data that is still encoded.
#include <memory>

#include "pdfio/ASCIIDecoders.h"
#include "pdfio/DecodeStream.h"
#include "pdfio/Document.h"
#include "pdfio/Filters.h"
#include "pdfio/FlateDecoder.h"
#include "pdfio/LZWDecoder.h"
#include "pdfio/PredictorDecoder.h"
#include "pdfio/RunLengthDecoder.h"

namespace PDFIO {
namespace {

// Room for zlib's fast inflate path, which wants more than 256 bytes.
constexpr std::size_t kFlateBufferSize = 16384;

int FullFilterName(Name* name) {
  switch (name->Index()) {
    case NameId::kAHx: return NameId::kASCIIHexDecode;
    case NameId::kA85: return NameId::kASCII85Decode;
    case NameId::kLZW: return NameId::kLZWDecode;
    case NameId::kFl: return NameId::kFlateDecode;
    case NameId::kRL: return NameId::kRunLengthDecode;
    case NameId::kCCF: return NameId::kCCITTFaxDecode;
    case NameId::kDCT: return NameId::kDCTDecode;
    default: return name->Index();
  }
}

int IntParameter(const Object& parameters, int key, int fallback) {
  return parameters.Type() == PDFOBJ_DICT ? parameters.GetIntValue(Atom(key), fallback) : fallback;
}

// A Flate or LZW decoder, with a predictor stream after it when the
// parameters ask for one. The parameters are checked before anything takes
// `source`, so a refusal leaves it with the caller.
Stream* WithPredictor(Stream* source, std::unique_ptr<Decoder> decoder, std::size_t buffer, const Object& parameters) {
  const PredictorParams params = PredictorParams::Read(parameters);
  auto predictor = params.predictor == 1 ? nullptr : std::make_unique<PredictorDecoder>(params);
  Stream* stream = new DecodeStream(source, std::move(decoder), buffer);
  if (predictor) stream = new DecodeStream(stream, std::move(predictor), buffer);
  return stream;
}

}  // namespace

PredictorParams PredictorParams::Read(const Object& parameters) {
  Object dict(parameters);
  if (Object::Resolve(dict) != PDFOBJ_DICT) return PredictorParams();
  return Make(dict.GetIntValue(Atom(NameId::kPredictor), 1), dict.GetIntValue(Atom(NameId::kColors), 1),
              dict.GetIntValue(Atom(NameId::kBitsPerComponent), 8), dict.GetIntValue(Atom(NameId::kColumns), 1));
}

Stream* CreateDecodeFilter(Stream* source, const Object& name, const Object& parameters, int /*index*/,
                           const StreamInfo& info) {
  Object filter(name);
  if (Object::Resolve(filter) != PDFOBJ_NAME) ThrowTypeError();
  Object params(parameters);
  Object::Resolve(params);
  switch (FullFilterName(filter.AtomValue())) {
    case NameId::kASCIIHexDecode: return new DecodeStream(source, std::make_unique<ASCIIHexDecoder>());
    case NameId::kASCII85Decode: return new DecodeStream(source, std::make_unique<ASCII85Decoder>());
    case NameId::kRunLengthDecode: return new DecodeStream(source, std::make_unique<RunLengthDecoder>());
    case NameId::kFlateDecode:
      return WithPredictor(source, std::make_unique<FlateDecoder>(), kFlateBufferSize, params);
    case NameId::kLZWDecode: {
      const int early_change = IntParameter(params, NameId::kEarlyChange, 1);
      return WithPredictor(source, std::make_unique<LZWDecoder>(early_change), FilterStream::kBufferSize, params);
    }
    case NameId::kCrypt:
      return info.document ? info.document->WrapCryptFilter(source, info) : nullptr;
    default:
      ThrowUnsupported();
  }
}

}  // namespace PDFIO
