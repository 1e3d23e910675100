// PNG (10 to 15) and TIFF (2) predictors, undone row by row after Flate or
// LZW decoding.
#pragma once

#include <vector>

#include "pdfio/Decoder.h"

namespace PDFIO {

class Object;

struct PredictorParams {
  int predictor = 1;  // 1 none, 2 TIFF, 10..15 PNG (each row names its own type)
  int colors = 1;
  int columns = 1;
  int bits_per_component = 8;
  int bytes_per_pixel = 1;  // (colors x bits + 7) / 8
  int row_length = 1;       // (colors x bits x columns + 7) / 8

  // Checks the values and derives the byte counts: PDFIO_ERR_RANGE for a
  // predictor, bit depth or colour count outside the allowed sets,
  // PDFIO_ERR_LIMIT for a row above 1 MB or a negative one (no
  // columns at all is PDFIO_ERR_RANGE), PDFIO_ERR_INVALID for TIFF with
  // other than 8 bits.
  static PredictorParams Make(int predictor, int colors, int bits_per_component, int columns);

  // From a /DecodeParms dictionary (none when it is not one).
  static PredictorParams Read(const Object& parameters);
};

class PredictorDecoder : public Decoder {
 public:
  // Its input is the predicted rows (a Flate or LZW decoder's output).
  explicit PredictorDecoder(const PredictorParams& params);

  size_t Decode(ByteInput& in, uint8_t* out, size_t room) override;

 private:
  // Decodes the next row into current_; false at the end of the data.
  bool NextRow(ByteInput& in);

  PredictorParams params_;
  // Two rows, each preceded by bytes_per_pixel zero bytes so that the
  // bytes left of the first pixel read as 0.
  std::vector<uint8_t> prior_, current_;
  size_t row_filled_ = 0;  // decoded bytes in current_ (after the zeros)
  size_t row_taken_ = 0;   // of those, already returned
  bool ended_ = false;
};

}  // namespace PDFIO
