/*
 * Resolves, writes, copies and measures signature trees. A node's signature is the one it holds or
 * the template's signature with its id (ResolveTreeNode). Writing and copying both splice an
 * unresolvable node's children into its place. Template reading hands AddTreeNode one node at a
 * time, in pre-order, with its depth.
 */
#include "tessel/imposition/SignatureTree.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/model/KeywordWriter.h"

namespace tessel {

SignatureRef ResolveTreeNode(const SignatureNode& node, const ImpositionTemplate* tpl) {
  if (node.signature) return node.signature;
  return tpl ? tpl->FindSignature(node.signatureId) : SignatureRef();
}

int SignatureNode::NestedPageCount() const {
  int count = 0;
  for (const auto& child : children) {
    if (child->signature) count += child->signature->PageCount();
    count += child->NestedPageCount();
  }
  return count;
}

void ImpositionTemplate::AddTreeNode(int signatureId, int depth) {
  // Descends through the last node of each level, so nodes must arrive in pre-order. For example,
  // depth 2 lands under the last child of the last root. A depth below a level that has no nodes
  // throws.
  if (depth < 0) throw std::invalid_argument("a tree node cannot have depth " + std::to_string(depth));
  SignatureNodeList* list = &customTree_;
  for (int level = 0; level < depth; ++level) {
    if (list->empty())
      throw std::invalid_argument("a tree node at depth " + std::to_string(depth) + " has no parent");
    list = &list->back()->children;
  }
  auto node = std::make_unique<SignatureNode>();
  node->signatureId = signatureId;
  list->push_back(std::move(node));
}

void ImpositionTemplate::WriteTreeNodes(std::string& out, const SignatureNodeList& list, int depth) const {
  for (const auto& node : list) {
    const SignatureRef signature = ResolveTreeNode(*node, this);
    // IndexOfSignature gives the signature's place in the template's list, or -1. The reader turns
    // that place back into an id through the signature list.
    const int index = signature ? IndexOfSignature(signature->Id()) : -1;
    // An index equal to the count would make the file unreadable; the
    // node's children move up into its place instead.
    if (index < 0) {
      WriteTreeNodes(out, node->children, depth);
      continue;
    }
    KeywordLine().Text("TreeNode 1 ").Int(depth).Text(" ").Int(index).WriteTo(out);
    WriteTreeNodes(out, node->children, depth + 1);
  }
}

void CopySignatureTree(const SignatureNodeList& source, SignatureNodeList& target, ImpositionTemplate* tpl) {
  for (const auto& node : source) {
    const SignatureRef signature = ResolveTreeNode(*node, tpl);
    if (!signature) {
      CopySignatureTree(node->children, target, tpl);
      continue;
    }
    auto copy = std::make_unique<SignatureNode>();
    // Each copy holds its clone directly and keeps signatureId 0.
    copy->signature = signature->Clone(tpl);
    CopySignatureTree(node->children, copy->children, tpl);
    target.push_back(std::move(copy));
  }
}

int MaxNestThickness(const SignatureNodeList& list) {
  int thickest = 0;
  for (const auto& node : list) {
    // Rounds up to one layer per four pages: 8 pages give 2, 9 give 3, 0 give 0.
    const int own = node->signature ? (node->signature->PageCount() + 3) / 4 : 0;
    thickest = std::max(thickest, own + MaxNestThickness(node->children));
  }
  return thickest;
}

void CollectTreeSignatures(const SignatureNodeList& list, std::vector<SignatureRef>& signatures, bool innerOnly) {
  for (const auto& node : list) {
    const SignatureRef& signature = node->signature;
    // innerOnly drops leaves, but the walk still descends into every node.
    if (signature && (!innerOnly || !node->children.empty())) {
      const bool listed = std::any_of(signatures.begin(), signatures.end(),
                                      [&](const SignatureRef& s) { return s && s->Id() == signature->Id(); });
      if (!listed) signatures.push_back(signature);
    }
    CollectTreeSignatures(node->children, signatures, innerOnly);
  }
}

}  // namespace tessel
