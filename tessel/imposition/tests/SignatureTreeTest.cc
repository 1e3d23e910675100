// Signature trees: building from depths, counting nested pages and nest
// thickness, collecting signatures, copying, and custom trees whose
// signature was deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tessel/imposition/SignatureTree.h"
#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/tests/ImpositionFakes.h"
#include "tessel/model/KeywordReader.h"

namespace tessel {
namespace {

using testing::SignatureOf;

// The tree as nested names: "(a(b(c))(d))(e)".
std::string Shape(const SignatureNodeList& list, const ImpositionTemplate* tpl) {
  std::string out;
  for (const auto& node : list) {
    const SignatureRef signature = ResolveTreeNode(*node, tpl);
    out += "(" + (signature ? signature->Name() : std::string("?")) + Shape(node->children, tpl) + ")";
  }
  return out;
}

// A template with signatures of the given page counts, named a, b, c, ...
ImpositionTemplateRef TemplateOf(const std::vector<int>& pages) {
  ImpositionTemplateRef tpl(new ImpositionTemplate);
  for (std::size_t i = 0; i < pages.size(); ++i)
    tpl->InsertSignature(SignatureOf(tpl.get(), pages[i], std::string(1, char('a' + i)).c_str()), -1);
  return tpl;
}

int IdOf(const ImpositionTemplate& tpl, int index) { return tpl.Signatures()[std::size_t(index)]->Id(); }

// Nodes given as (signature index, depth), in pre-order.
void AddNodes(ImpositionTemplate& tpl, const std::vector<std::pair<int, int>>& nodes) {
  for (const auto& [index, depth] : nodes) tpl.AddTreeNode(IdOf(tpl, index), depth);
}

TEST(SignatureTree, BuiltFromDepths) {
  struct Case {
    std::vector<std::pair<int, int>> nodes;
    const char* shape;
  };
  const Case cases[] = {
      {{{0, 0}, {1, 0}, {2, 0}}, "(a)(b)(c)"},
      {{{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 0}}, "(a(b(c))(d))(e)"},
      {{{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 1}}, "(a(b(c)))(d(e))"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    ImpositionTemplateRef tpl = TemplateOf({4, 4, 4, 4, 4});
    AddNodes(*tpl, c.nodes);
    EXPECT_EQ(Shape(tpl->CustomTree(), tpl.get()), c.shape);
  }
  ImpositionTemplateRef tpl = TemplateOf({4});
  EXPECT_THROW(tpl->AddTreeNode(IdOf(*tpl, 0), 1), std::invalid_argument);  // no parent
  EXPECT_THROW(tpl->AddTreeNode(IdOf(*tpl, 0), -1), std::invalid_argument);
  EXPECT_TRUE(tpl->CustomTree().empty());
}

// An instance-style tree (nodes holding their signatures) copied from the
// template's tree.
SignatureNodeList Instances(ImpositionTemplate& tpl) {
  SignatureNodeList tree;
  CopySignatureTree(tpl.CustomTree(), tree, &tpl);
  return tree;
}

TEST(SignatureTree, NestedPageCountAndThickness) {
  // A root with children of 8 and 4 pages, a 4-page grandchild under the
  // first child.
  ImpositionTemplateRef tpl = TemplateOf({16, 8, 4, 4});
  AddNodes(*tpl, {{0, 0}, {1, 1}, {2, 2}, {3, 1}});
  SignatureNodeList tree = Instances(*tpl);
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]->NestedPageCount(), 16);
  EXPECT_EQ(tree[0]->children[0]->NestedPageCount(), 4);
  EXPECT_EQ(tree[0]->children[1]->NestedPageCount(), 0);  // a leaf
  EXPECT_EQ(MaxNestThickness(tree), 4 + 2 + 1);

  struct Case {
    std::vector<int> pages;
    std::vector<std::pair<int, int>> nodes;
    int thickness;
  };
  const Case cases[] = {
      {{16, 16, 16}, {{0, 0}, {1, 1}, {2, 2}}, 12},  // a chain
      {{8, 32}, {{0, 0}, {1, 0}}, 8},                // two roots
      {{5, 1}, {{0, 0}, {1, 1}}, 3},                 // layers round up
      {{}, {}, 0},
  };
  for (const auto& c : cases) {
    ImpositionTemplateRef t = TemplateOf(c.pages);
    AddNodes(*t, c.nodes);
    EXPECT_EQ(MaxNestThickness(Instances(*t)), c.thickness);
  }
}

std::string Names(const std::vector<SignatureRef>& signatures) {
  std::string out;
  for (const auto& s : signatures) out += s->Name();
  return out;
}

TEST(SignatureTree, CollectTreeSignatures) {
  // A chain a > b > c, then a again as a second root with child d.
  ImpositionTemplateRef tpl = TemplateOf({4, 4, 4, 4});
  AddNodes(*tpl, {{0, 0}, {1, 1}, {2, 2}, {0, 0}, {3, 1}});
  const SignatureNodeList tree = Instances(*tpl);
  std::vector<SignatureRef> inner, all;
  CollectTreeSignatures(tree, inner, true);
  CollectTreeSignatures(tree, all, false);
  EXPECT_EQ(Names(inner), "ab");  // the second a is the same template signature
  EXPECT_EQ(Names(all), "abcd");
  // The list gains references to the tree's own signatures.
  EXPECT_EQ(all[1].get(), tree[0]->children[0]->signature.get());

  // Two signatures that share a name are both collected.
  tpl->Signatures()[3]->SetName("a");
  const SignatureNodeList renamed = Instances(*tpl);
  std::vector<SignatureRef> both;
  CollectTreeSignatures(renamed, both, false);
  EXPECT_EQ(Names(both), "abca");
}

TEST(SignatureTree, CopyKeepsShapeWithNewSignatures) {
  ImpositionTemplateRef tpl = TemplateOf({4, 8, 12});
  AddNodes(*tpl, {{0, 0}, {1, 1}, {2, 2}, {1, 1}, {2, 0}});
  const SignatureNodeList first = Instances(*tpl);
  SignatureNodeList second;
  CopySignatureTree(first, second, tpl.get());
  for (const SignatureNodeList* tree : std::vector<const SignatureNodeList*>{&first, &second}) {
    EXPECT_EQ(Shape(*tree, nullptr), "(a(b(c))(b))(c)");
    std::vector<SignatureRef> all;
    CollectTreeSignatures(*tree, all, false);
    for (const auto& signature : all) {
      const SignatureRef original = tpl->FindSignature(signature->Id());
      ASSERT_TRUE(original);
      EXPECT_NE(signature.get(), original.get());
      EXPECT_EQ(signature->PageCount(), original->PageCount());
    }
    EXPECT_EQ((*tree)[0]->signatureId, 0);
  }
  EXPECT_NE(first[0]->signature.get(), second[0]->signature.get());
  EXPECT_NE(first[0]->children[0]->signature.get(), first[0]->children[1]->signature.get());
}

// Deleting a signature leaves the custom tree alone; the node that named it
// is left out, its children in its place, when the tree is written or
// copied, so the template saves and opens again.
TEST(SignatureTree, NodesOfADeletedSignature) {
  ImpositionTemplateRef tpl = TemplateOf({4, 8, 12});
  AddNodes(*tpl, {{0, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 0}, {2, 1}});
  tpl->DeleteSignature(IdOf(*tpl, 1));
  EXPECT_EQ(Shape(tpl->CustomTree(), tpl.get()), "(a(?(c)(a)))(?(c))");
  EXPECT_EQ(Shape(Instances(*tpl), nullptr), "(a(c)(a))(c)");

  std::string text;
  tpl->Write(text);
  EXPECT_NE(text.find("BeginSignatureTree\r\nTreeNode 1 0 0\r\nTreeNode 1 1 1\r\nTreeNode 1 1 0\r\n"
                      "TreeNode 1 0 1\r\nEndSignatureTree\r\n"),
            std::string::npos)
      << text;
  ImpositionTemplateRef back(new ImpositionTemplate);
  CKeywordReader reader;
  reader.OpenBuffer(text);
  back->Read(reader);
  EXPECT_EQ(Shape(back->CustomTree(), back.get()), "(a(c)(a))(c)");
  std::string again;
  back->Write(again);
  EXPECT_EQ(again, text);
}

TEST(SignatureTree, DepthIsBounded) {
  ImpositionTemplateRef tpl = TemplateOf({4});
  std::string text;
  tpl->Write(text);
  std::string tree = "BeginSignatureTree\r\n";
  for (int depth = 0; depth <= kMaxTreeDepth; ++depth) tree += "TreeNode 1 " + std::to_string(depth) + " 0\r\n";
  tree += "EndSignatureTree\r\n";
  const std::size_t at = text.rfind("EndTemplate\r\n");
  const int linesBefore = int(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
  text.insert(at, tree);
  ImpositionTemplateRef back(new ImpositionTemplate);
  CKeywordReader reader;
  reader.OpenBuffer(text);
  try {
    back->Read(reader);
    FAIL() << "a tree deeper than the limit was read";
  } catch (const KeywordSyntaxError& e) {
    // The node of depth kMaxTreeDepth, after "BeginSignatureTree" and the
    // nodes of depths 0 .. kMaxTreeDepth - 1.
    EXPECT_EQ(e.line, linesBefore + 1 + kMaxTreeDepth + 1);
  }
  EXPECT_TRUE(back->CustomTree().empty());
}

}  // namespace
}  // namespace tessel
