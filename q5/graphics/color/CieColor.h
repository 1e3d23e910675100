// CIE-based colour: CIEBasedA and CIEBasedABC spaces (gstate.cie) rendered
// through a colour rendering dictionary (gstate.crd), one colour at a time in
// floating point here and for images through the compiled tables of
// CieCompiled.h. CIEBasedDEF and CIEBasedDEFG colours go through their
// table first (DEF_TABLE) and then the CIEBasedABC stages; images in them
// are not rendered.
//
// Both objects are built aside from their dictionaries and installed only
// when complete, so a dictionary that fails leaves the state as it was.
// Every array they keep is copied out of VM; the procedures are kept as
// objects and marked through the graphics states.
#pragma once

#include <cstdint>
#include <vector>

#include "common/RefCounted.h"
#include "q5/core/vm/Obj.h"

namespace q5 {

struct GSTATE;

// One stage of the pipeline: clamp to the ranges, the procedures, then the
// matrix (a row vector times it: [x y z] = [a b c] x M) -- or, in a
// rendering dictionary, matrix first and encoding after.
struct CIE_STAGE {
  double range[3][2] = {{0, 1}, {0, 1}, {0, 1}};
  OBJ procs[3] = {null_obj(), null_obj(), null_obj()};
  double matrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  bool no_procs = true;   // every procedure is empty or absent
  bool identity = true;   // the matrix is the identity
  // Rendering stages: the inputs whose encodings give the range ends.
  double inverse_range[3][2] = {{0, 1}, {0, 1}, {0, 1}};
};

// The first stage of a CIEBasedDEF or CIEBasedDEFG space: its three or
// four components clamped to RangeDEF(G), decoded, clamped to RangeHIJ(K)
// and looked up (multilinearly) in Table, whose three bytes an entry span
// RangeABC. The table is copied out of VM.
struct DEF_TABLE {
  int n = 0;  // 3 or 4; 0 for the other families
  double range[4][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
  OBJ procs[4] = {null_obj(), null_obj(), null_obj(), null_obj()};
  double hijk[4][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
  int size[4] = {1, 1, 1, 1};   // NH NI NJ (NK)
  std::vector<std::uint8_t> bytes;  // entries of three bytes, the last index fastest
};

// The largest table a CIEBasedDEF(G) space may hold, in bytes.
constexpr std::size_t MAX_DEF_TABLE_BYTES = std::size_t{64} << 20;

class CIESPACE : public common::RefCounted {
public:
  DEF_TABLE def;
  CIE_STAGE abc, lmn;
  double white[3] = {1, 1, 1};
  double black[3] = {0, 0, 0};
  OBJ dict = null_obj();
  std::int32_t family = 0;
  std::uint32_t id = 0;  // the dictionary's id shifted left, the family's low bit
};

// The sampled output of a rendering dictionary: NA strings of NB x NC
// entries of m bytes, copied out of VM.
struct RENDER_TABLE {
  int na = 0, nb = 0, nc = 0, m = 0;
  std::vector<std::uint8_t> bytes;  // string a at a * nb * nc * m
  OBJ procs[4] = {null_obj(), null_obj(), null_obj(), null_obj()};
  bool no_procs = true;
  double in_low[3] = {0, 0, 0}, in_scale[3] = {1, 1, 1};
  bool normalise = false;  // some input range is not [0 1]
  std::uint8_t at(int a, int b, int c, int j) const {
    return bytes[((static_cast<std::size_t>(a) * nb + b) * nc + c) * m + j];
  }
};

class CRD : public common::RefCounted {
public:
  CIE_STAGE pqr, lmn, abc;
  double pqr_inverse[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  OBJ transform_pqr[3] = {null_obj(), null_obj(), null_obj()};
  double white[3] = {1, 1, 1};
  double black[3] = {0, 0, 0};
  bool has_table = false;
  RENDER_TABLE table;
  OBJ dict = null_obj();
  std::uint32_t id = 0;
  // The operands of TransformPQR (source white and black, destination
  // white and black as X Y Z P Q R), read-only arrays in global VM; the
  // source pair is remade when a space with other points is rendered.
  mutable OBJ operands[4] = {null_obj(), null_obj(), null_obj(), null_obj()};
  mutable double source_points[6] = {-1, -1, -1, -1, -1, -1};
};

// A colour after rendering: DeviceGray, DeviceRGB or DeviceCMYK values.
struct CIE_RESULT {
  std::int32_t family = 0;
  double values[4] = {0, 0, 0, 0};
};

// The space's decoding of its components into X Y Z: three (a CIEBasedA
// colour enters as its component followed by two values the ranges clamp),
// four for CIEBasedDEFG.
void cie_decode(const CIESPACE& space, const double* in, double xyz[3]);
// The table stage of a CIEBasedDEF(G) space for image samples: every
// sample value of each component (levels of them, through the decode pair)
// placed on the table's grid once, so that a pixel costs the multilinear
// look-up only. The space is held while the sampler is.
class DEF_SAMPLER {
public:
  // decode: low, high per component (null: 0 1 each). The procedures'
  // errors propagate.
  void build(const common::Ref<CIESPACE>& space, const double* decode, int levels);
  // A pixel's A B C in table units: 0 to 255 over RangeABC.
  void abc(const std::uint16_t* samples, double out[3]) const;
  int components() const { return space_ ? space_->def.n : 0; }

private:
  common::Ref<CIESPACE> space_;
  std::vector<int> low_[4];
  std::vector<double> frac_[4];
};

// X Y Z rendered through the dictionary; without one, through the standard
// conversion to sRGB (the space's white point taken to that of sRGB).
// `white` and `black` are the space's points.
CIE_RESULT cie_render(const CRD* crd, const double xyz[3], const double white[3], const double black[3],
                      std::int32_t process_model);
// The current colour of a CIE-based space rendered.
CIE_RESULT cie_color_result(const GSTATE& gs);

// A procedure of one number (the empty one is the identity); typecheck
// when it leaves no number, undefinedresult for a non-finite one.
double cie_proc(const OBJ& proc, double v);
// The TransformPQR procedures on P Q R, with the space's points as the source.
void cie_transform(const CRD& crd, const double white[3], const double black[3], double v[3]);

// The input with Encode(x) = y of one component of a rendering stage,
// found by secant steps and bisection from y and the other range end b.
double cie_invert(const CIE_STAGE& stage, int component, double y, double b);

// Inverts a 3 x 3 matrix with partial pivoting; false when it is singular.
bool invert_matrix3(const double m[3][3], double out[3][3]);

// Builds a rendering dictionary's object (ColorRenderingType 1);
// rangecheck, typecheck, invalidaccess, undefined as the keys say.
common::Ref<CRD> crd_build(const OBJ& dict);
// Builds a space's object from its family and dictionary.
common::Ref<CIESPACE> ciespace_build(std::int32_t family, const OBJ& dict);

// y = x^3 above 6/29, the straight part below: PDF's Lab curve.
double pdf_lab_finv_value(double x);

// Marks what the objects keep.
void cie_gc_mark(const CIESPACE* space);
void crd_gc_mark(const CRD* crd);

// Registers setcolorrendering, currentcolorrendering and pdf_lab_finv, and
// installs the colour-space code's CIE hooks.
void register_cie_operators();

}  // namespace q5
