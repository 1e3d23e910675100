// A node of a signature tree: the template's custom tree (binding method
// "Custom Binding") and the job's tree of signature instances share it. The
// children are nested inside the node's signature, in order.
#pragma once

#include <memory>
#include <vector>

#include "common/RefCounted.h"

namespace tessel {

class Signature;

struct SignatureNode {
  // Set for nodes read from a template file, which know their signature
  // only by id; 0 otherwise.
  int signatureId = 0;
  // Set for copies and for the nodes the build makes.
  common::Ref<Signature> signature;
  std::vector<std::unique_ptr<SignatureNode>> children;

  // The pages of everything nested inside: over the children, each one's
  // signature page count plus its own nested count (SignatureTree.cc).
  int NestedPageCount() const;
};

using SignatureNodeList = std::vector<std::unique_ptr<SignatureNode>>;

}  // namespace tessel
