// The installupgrade operator (internaldict): runs an upgrade file with
// systemdict as the current dictionary, so that it can redefine or add
// system procedures.
//
// Nothing of an upgrade runs before all of it has been decoded and checked:
// the MD5 digest of the decoded program must be one of those listed, as
// hexadecimal digits separated by commas or blanks, in the setting
// UpgradeDigests (empty by default, so by default no upgrade runs). An
// upgrade that is not listed is an invalidfileaccess with nothing run. An
// upgrade whose header carries a rejection bit is skipped quietly, and an
// empty one runs nothing.
#pragma once

#include <cstdint>
#include <string>

#include "q5/core/filters/Filter.h"
#include "q5/core/host/UpgradeFormat.h"

namespace q5 {

// The decoding stream of the cipher over any source.
class UPGRADEFILTER : public DECODINGFILTER {
public:
  explicit UPGRADEFILTER(FILTER* src);
  // Decodes into the 16-byte buffer; when the source ends before any byte
  // was decoded the stream closes itself.
  void fill() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;

  // Keys the cipher from the header and drops the four filler bytes. False
  // when the header rejects the file (the source is then skipped to its
  // end). The stream may have closed itself by the time this returns, so
  // the caller goes on through the FILTER interface only.
  bool start();

  UPGRADE_CIPHER cipher;
  std::uint8_t bytes[16];
};

// The largest decoded program accepted.
constexpr std::size_t MAX_UPGRADE_BYTES = 16u << 20;

// Whether the digest (hexadecimal, any case) is listed in UpgradeDigests.
bool upgrade_digest_approved(const std::string& hex_digest);

void op_installupgrade(OBJ*);

// Registers the operator (the setting UpgradeDigests is one of the
// program's settings, Settings.h).
void register_upgrade();

}  // namespace q5
