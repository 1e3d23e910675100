// Signature trees: how signatures are gathered and nested in the bound
// product. Roots follow one another; the children of a node are nested
// inside its signature, in order. The template's custom tree (nodes that
// know their signature by id) and the job's instance tree (nodes holding
// their signature) share the node type (SignatureNode.h).
#pragma once

#include <vector>

#include "tessel/imposition/Signature.h"
#include "tessel/imposition/SignatureNode.h"

namespace tessel {

class ImpositionTemplate;

// The deepest nest a tree may have: depths run 0..kMaxTreeDepth - 1. The
// tree functions recurse once per level, so a tree read from a file must
// not be deeper than the stack can follow.
inline constexpr int kMaxTreeDepth = 1000;

// The node's signature: the one it holds, else the signature of `tpl` with
// the node's id; none when neither exists (a signature deleted since).
SignatureRef ResolveTreeNode(const SignatureNode& node, const ImpositionTemplate* tpl);

// Appends to `target`, for every node of `source` in order, a node holding
// a clone for `tpl` of the source node's signature (ResolveTreeNode), with
// the source node's children copied below it. A node without a signature
// is left out and its children are copied in its place.
void CopySignatureTree(const SignatureNodeList& source, SignatureNodeList& target, ImpositionTemplate* tpl);

// 0 for an empty list; else the most layers on any path from a node of the
// list to a leaf, each signature counting (page count + 3) / 4 layers. A
// node without a signature counts no layers.
int MaxNestThickness(const SignatureNodeList& list);

// Walks the tree in pre-order; every node that has children, or every node
// unless innerOnly, adds its signature to `signatures` unless one with the
// same id (a clone keeps its template signature's id) is there already.
// Nodes without a signature add nothing.
void CollectTreeSignatures(const SignatureNodeList& list, std::vector<SignatureRef>& signatures, bool innerOnly);

}  // namespace tessel
