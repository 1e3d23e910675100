// Building an imposition: the checks, the choice and nesting of signatures
// and the numbering of the signature-instance tree.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <unordered_map>

#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/KeywordFileLoad.h"
#include "tessel/imposition/SheetMark.h"
#include "tessel/imposition/SignatureTree.h"
#include "tessel/imposition/TemplateSheet.h"

namespace tessel {

namespace {

// Catalog section in which Message looks up its numbered texts; the built-in text is used when the
// catalog has none.
constexpr const char* kSection = "ImpositionJob";

// The catalog text with its first %s and %d replaced. The text may come
// from a translation, so it is never used as a printf format.
std::string Message(int id, const char* builtIn, const std::string* name, const int* number = nullptr) {
  std::string text = CatalogTextOr(kSection, id, builtIn);
  auto replace = [&text](const char* token, const std::string& value) {
    const std::size_t at = text.find(token);
    if (at != std::string::npos) text.replace(at, 2, value);
  };
  // The number goes in first, so a '%d' inside a name put in for '%s' stays as it is; each token
  // is replaced once, at its first place.
  if (number) replace("%d", std::to_string(*number));
  if (name) replace("%s", *name);
  return text;
}

// Every tree node holds its own clone, made for the template, and the later numbering and
// shingling write page numbers and rectangles into that clone.
std::unique_ptr<SignatureNode> NodeOf(const SignatureRef& signature, ImpositionTemplate* tpl) {
  auto node = std::make_unique<SignatureNode>();
  node->signature = signature->Clone(tpl);
  return node;
}

// The distinct page numbers of a signature: front numbers of all cells,
// back numbers of the sheets that are printed on both sides.
std::set<int> PageNumbers(const Signature& signature) {
  std::set<int> numbers;
  for (int s = 0; s < signature.SheetCount(); ++s) {
    const TemplateSheet& sheet = signature.Sheet(s);
    for (int c = 0; c < sheet.CellCount(); ++c) {
      numbers.insert(sheet.Cell(c).PageNumber(kFront));
      if (sheet.WorkStyle() != kSingleSided) numbers.insert(sheet.Cell(c).PageNumber(kBack));
    }
  }
  return numbers;
}

}  // namespace

int ImpositionJob::Rebuild() {
  FollowInputs();
  errors_.Clear();
  tree_.clear();
  if (template_->SignatureCount() == 0) return 1;
  CheckSignatures();
  CheckRunPages();
  // Finish also turns the mark problems into lines; any error returns 0 and leaves the tree empty.
  if (errors_.Finish() > 0) return 0;
  BuildSignatureTree(tree_);
  int counter = 1;
  NumberPages(tree_, 1, counter);
  // NumberPages raised the counter once per instance, so with N instances it ends at N + 1 and
  // this makes it -N; in the same tree order the last sequence numbers then run -N up to -1, e.g.
  // -3, -2, -1 for three instances.
  counter = 1 - counter;
  NumberSignaturesFromLast(tree_, counter);
  // Only the root instances' sheets are numbered here, consecutively from 1 in tree order; nested
  // instances' sheets keep the numbers they had.
  int sheetNumber = 1;
  for (const auto& root : tree_)
    for (int s = 0; s < root->signature->SheetCount(); ++s) root->signature->Sheet(s).SetSequenceNumber(sheetNumber++);

  if (defaults_.shinglingMode == 0) return 1;
  // Sheets of paper on the thickest path from a cover to the middle.
  const int depth = MaxNestThickness(tree_);
  double step = 0, start = 0;
  // Mode 1 uses a fixed step per sheet of paper, and the correction chooses the start. With depth
  // 5 and step 0.1, correction 1 runs from -0.4 up to 0 at the middle and correction 2 from -0.2
  // up to 0.2; any other value leaves the sheets as they are.
  if (defaults_.shinglingMode == 1) {
    step = defaults_.shinglingStep;
    switch (defaults_.stepCorrection) {
      case 0: start = 0; break;
      case 1: start = -(depth - 1) * step; break;
      case 2: start = -(depth - 1) * step * 0.5; break;
      default: return 1;
    }
  } else {
    // Any other mode spreads the creep evenly from the outmost to the inmost value, which needs at
    // least two sheets of paper. With 0 and 0.3 over depth 4, the step is 0.1 and the creeps are
    // 0, 0.1, 0.2 and 0.3.
    if (depth < 2) return 1;
    step = (defaults_.inmostCreep - defaults_.outmostCreep) / (depth - 1);
    start = defaults_.outmostCreep;
  }
  ApplyShingling(tree_, step, start);
  return 1;
}

namespace {

// Moves the rectangle's edge at the fore edge of the page inward by the
// creep; which edge that is depends on the page's parity and its turn.
DRect Narrowed(DRect rect, bool odd, int rotation, double creep) {
  // A rotation outside 0 to 3 leaves the rectangle as it is; rotation 2 narrows the opposite x
  // edge from rotation 0, and rotation 3 the opposite y edge from rotation 1.
  switch (rotation) {
    case 0: odd ? rect.x1 -= creep : rect.x0 += creep; break;
    case 1: odd ? rect.y1 -= creep : rect.y0 += creep; break;
    case 2: odd ? rect.x0 += creep : rect.x1 -= creep; break;
    case 3: odd ? rect.y0 += creep : rect.y1 -= creep; break;
    default: break;
  }
  return rect;
}

}  // namespace

void ImpositionJob::ApplyShingling(const SignatureNodeList& list, double step, double start) const {
  for (const auto& node : list) {
    Signature& signature = *node->signature;
    std::vector<int> numbers;
    for (int s = 0; s < signature.SheetCount(); ++s) {
      const TemplateSheet& sheet = signature.Sheet(s);
      for (int c = 0; c < sheet.CellCount(); ++c)
        for (int side : {kFront, kBack}) numbers.push_back(std::abs(sheet.Cell(c).PageNumber(side)));
    }
    // Absolute values are used because blank run positions are numbered negative; once sorted and
    // made unique, a page's 1-based rank gives its leaf.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    const long count = static_cast<long>(numbers.size()), half = count / 2;
    // Gives the sheet of paper of a page, counted from the outside, by its rank j: pairs from the
    // front count up toward the middle and pairs from the back count down to it. For 16 pages
    // (half 8), ranks 1-2 and 15-16 give 0, and ranks 7-10 give 3.
    auto leafOf = [&](int page) {
      const long j = std::lower_bound(numbers.begin(), numbers.end(), page) - numbers.begin() + 1;
      return j <= half ? (j - 1) / 2 : (count - j) / 2;
    };
    auto optedOut = [this](int page) {
      const RunPage* runPage = GetRunPage(page);
      return runPage && runPage->GetParams().disableShingling != 0;
    };
    for (int s = 0; s < signature.SheetCount(); ++s) {
      TemplateSheet& sheet = signature.Sheet(s);
      for (int c = 0; c < sheet.CellCount(); ++c) {
        PageCell& cell = sheet.Cell(c);
        const int f = std::abs(cell.PageNumber(kFront)), b = std::abs(cell.PageNumber(kBack));
        // Both sides take the creep of the front page's leaf, and the creep is stored even when a
        // page opts out of the narrowing.
        const double creep = start + step * static_cast<double>(leafOf(f));
        cell.SetCreep(creep);
        if (!optedOut(f)) cell.SetRect(kFront, Narrowed(cell.Rect(kFront), f % 2 == 1, cell.Rotation(kFront), creep));
        if (!optedOut(b)) cell.SetRect(kBack, Narrowed(cell.Rect(kBack), b % 2 == 1, cell.Rotation(kBack), creep));
      }
    }
    // Each 4 pages of the host are one more sheet of paper, so nested instances begin one step
    // past the host's inmost leaf. A 16-page host with creeps from start to start + 3 step hands
    // on start + 4 step.
    ApplyShingling(node->children, step, start + step * (signature.PageCount() / 4));
  }
}

void ImpositionJob::CheckSignatures() {
  // Nothing can be chosen from signatures without pages: the build would
  // divide by their page count.
  const SignatureRef main = template_->LargestSignature();
  if (template_->GetBindingMethod() != kCustomBinding && main && main->PageCount() <= 0) {
    errors_.AddLine(Message(8, "The signature '%s' has no pages", &main->Name()));
    return;
  }
  // Both lists come from one scratch tree: it is the same tree either way,
  // and building it clones every instance.
  std::vector<SignatureRef> all, hosts;
  {
    SignatureNodeList scratch;
    BuildSignatureTree(scratch);
    CollectTreeSignatures(scratch, all, false);
    CollectTreeSignatures(scratch, hosts, true);
  }

  // Head positions 1 and 3 need an even row count in every sheet of a host; all other positions
  // need an even column count.
  const bool byRows = template_->HeadPosition() == 1 || template_->HeadPosition() == 3;
  for (const SignatureRef& host : hosts) {
    for (int s = 0; s < host->SheetCount(); ++s) {
      const TemplateSheet& sheet = host->Sheet(s);
      if ((byRows ? sheet.Rows() : sheet.Columns()) % 2 == 0) continue;
      if (byRows)
        errors_.AddLine(Message(1, "It is not possible to insert another signature into '%s' because it contains odd "
                                   "number of rows", &host->Name()));
      else
        errors_.AddLine(Message(2, "It is not possible to insert another signature into '%s' because it contains odd "
                                   "number of columns", &host->Name()));
      // One message per host, at its first odd sheet.
      break;
    }
  }

  for (const SignatureRef& signature : all) {
    int k = 1;
    // The set is sorted and distinct, so the numbers must be exactly 1, 2, and so on; for {1, 2,
    // 4} the report names 3, and only the first gap of a signature is reported.
    for (int number : PageNumbers(*signature)) {
      if (number != k) {
        errors_.AddLine(Message(3, "Missing page number '%d' in signature '%s'", &signature->Name(), &k));
        break;
      }
      ++k;
    }
  }

  if (defaults_.shinglingMode == 0) return;
  for (const SignatureRef& signature : all) {
    bool singleSided = false;
    for (int s = 0; s < signature->SheetCount(); ++s) singleSided |= signature->Sheet(s).WorkStyle() == kSingleSided;
    if (singleSided) {
      errors_.AddLine(
          Message(4, "Shingling is not possible because the '%s' contains a single sided sheet", &signature->Name()));
      // Checking stops at the first single-sided signature, so the signatures after it get neither
      // shingling message.
      return;
    }
    bool leaves = true;
    for (int s = 0; s < signature->SheetCount() && leaves; ++s) {
      const TemplateSheet& sheet = signature->Sheet(s);
      for (int c = 0; c < sheet.CellCount() && leaves; ++c) {
        const long f = std::labs(sheet.Cell(c).PageNumber(kFront));
        const long b = std::labs(sheet.Cell(c).PageNumber(kBack));
        // Front and back must be the pages 2m - 1 and 2m of one leaf: 3 and 4 pass, while 4 and 5
        // differ by one but lie on two leaves. The loops stop at the first cell that fails.
        leaves = std::labs(f - b) == 1 && (f - 1) / 2 == (b - 1) / 2;
      }
    }
    if (!leaves)
      errors_.AddLine(Message(5, "Shingling is not possible because of the incorrect page numbering in signature '%s'",
                              &signature->Name()));
  }
}

void ImpositionJob::CheckRunPages() {
  std::vector<std::string> noTrim, misfit;
  for (const RunPageRef& page : runPages_) {
    const CDocWorkPage* work = page->WorkPage();
    const RunPageParams& params = page->GetParams();
    if (!work || params.trimMode == 2) continue;
    if (!work->workPage || !work->workPage->hasTrimBox) {
      // The four leading blanks make these lines continuations in ImpositionErrors, so each group
      // counts as one error.
      noTrim.push_back("    " + work->GetDisplayName());
    } else if (params.trimMode == 0 &&
               (std::fabs(work->trimBox.Width() - template_->TrimWidth()) > ImpositionTemplate::kTrimTolerance ||
                std::fabs(work->trimBox.Height() - template_->TrimHeight()) > ImpositionTemplate::kTrimTolerance)) {
      misfit.push_back("    " + work->GetDisplayName());
    }
  }
  if (!noTrim.empty()) {
    errors_.AddLine(Message(6, "The following pages has no trim information:", nullptr));
    errors_.AddLines(noTrim);
  }
  if (!misfit.empty()) {
    errors_.AddLine(Message(7, "Trim size of the following pages doesn't fit to the template:", nullptr));
    errors_.AddLines(misfit);
  }
  // Marks are checked on the template's own signatures, not on the built tree; AddMarkProblem
  // drops repeats of a file.
  for (const SignatureRef& signature : template_->Signatures())
    for (int s = 0; s < signature->SheetCount(); ++s)
      for (const auto& mark : signature->Sheet(s).Marks()) {
        std::string path;
        if (const int kind = mark->GetMissingFile(path)) errors_.AddMarkProblem(kind, path);
      }
}

// With 40 run pages and a 16-page main signature, count is 2 and a partial is chosen for the 8
// pages left; with 32 pages, count is 2 and there is no partial.
bool ImpositionJob::ChooseSignatures(int& count, SignatureRef& main, SignatureRef& partial) const {
  const int n = RunPageCount();
  main = template_->LargestSignature();
  partial.reset();
  count = 0;
  if (!main || main->PageCount() <= 0) return false;
  const int pages = main->PageCount();
  count = n / pages;
  if (pages * count < n) partial = template_->SmallestSignatureFor(n - pages * count);
  return true;
}

void ImpositionJob::BuildSignatureTree(SignatureNodeList& list) const {
  ImpositionTemplate* tpl = template_.get();
  if (tpl->GetBindingMethod() == kCustomBinding) {
    CopySignatureTree(tpl->CustomTree(), list, tpl);
    return;
  }
  int count = 0;
  SignatureRef main, partial;
  if (!ChooseSignatures(count, main, partial)) return;
  const int n = RunPageCount();
  const int position = tpl->PartialSignaturePosition();
  const bool fromFirst = tpl->PartialFromFirst();
  const int full = count;
  // With a partial there are count + 1 instances, indexed 0 to last, and the partial takes index
  // d; without one, d stays -1 and only the count main instances are placed. With count 2 and
  // position 0 counted from the back, d is 2, so the partial goes last.
  int last = count, d = -1;
  if (partial)
    d = std::clamp(fromFirst ? position : count - position, 0, count);
  else
    last = count - 1;

  // Builds one chain: length main instances, each nested in the one before, with the partial
  // innermost when asked for.
  auto chain = [&](SignatureNodeList& into, int length, bool withPartial) {
    SignatureNodeList* level = &into;
    for (int i = 0; i < length + (withPartial ? 1 : 0); ++i) {
      level->push_back(NodeOf(i < length ? main : partial, tpl));
      level = &level->back()->children;
    }
  };

  if (tpl->GetBindingMethod() == kPerfectBound) {
    for (int i = 0; i <= last; ++i) list.push_back(NodeOf(i == d ? partial : main, tpl));
  } else if (!tpl->NestingOn()) {
    // Here every instance goes into the children of the one before, so all of them form a single
    // chain.
    SignatureNodeList* level = &list;
    for (int i = 0; i <= last; ++i) {
      level->push_back(NodeOf(i == d ? partial : main, tpl));
      level = &level->back()->children;
    }
  } else {
    // With nesting on, the tree is made of chains of at most limit main instances. For example,
    // 120 pages with a 16-page main and limit 4 give full 7, groups 1, rest 56 and k 3; with
    // position 0 from the back, group 1 is the incomplete one, holding 3 main instances and the
    // partial for 8 pages, after a full chain of 4.
    const int limit = std::max(tpl->NestingLimit(), 1);
    const int pages = main->PageCount();
    const int groups = full / limit;
    const long rest = n - static_cast<long>(pages) * limit * groups;
    const int k = static_cast<int>(rest / pages);
    const int incomplete = rest > 0 ? std::clamp(fromFirst ? position : groups - position, 0, groups) : -1;
    const int groupCount = rest > 0 ? groups + 1 : groups;
    for (int g = 0; g < groupCount; ++g) {
      if (g == incomplete)
        chain(list, k, static_cast<bool>(partial));
      else
        chain(list, limit, false);
    }
  }
}

void ImpositionJob::CollectSignatures(std::vector<SignatureRef>& list, bool hostsOnly) const {
  SignatureNodeList scratch;
  BuildSignatureTree(scratch);
  CollectTreeSignatures(scratch, list, hostsOnly);
}

namespace {

// The pages of every node's nested instances, counted bottom-up once, so
// that a long saddle chain costs no more than its length. Returns the
// pages of the whole list.
int CountNested(const SignatureNodeList& list, std::unordered_map<const SignatureNode*, int>& nested) {
  int total = 0;
  for (const auto& node : list) {
    const int inner = CountNested(node->children, nested);
    // Example: a 16-page host nesting an 8-page signature that nests a 4-page one maps the host to
    // 12 and the 8-page signature to 4, and returns 28.
    nested[node.get()] = inner;
    total += inner + (node->signature ? node->signature->PageCount() : 0);
  }
  return total;
}

}  // namespace

void ImpositionJob::NumberPages(const SignatureNodeList& list, int first, int& counter) const {
  std::unordered_map<const SignatureNode*, int> nested;
  CountNested(list, nested);
  NumberPages(list, first, counter, nested);
}

void ImpositionJob::NumberPages(const SignatureNodeList& list, int first, int& counter,
                                const std::unordered_map<const SignatureNode*, int>& nestedPages) const {
  for (const auto& node : list) {
    Signature& signature = *node->signature;
    const int nested = nestedPages.at(node.get());
    const int pages = signature.PageCount();
    signature.SetSequenceNumbers(counter++, signature.LastSequence());
    const int half = pages / 2;
    for (int s = 0; s < signature.SheetCount(); ++s) {
      TemplateSheet& sheet = signature.Sheet(s);
      for (int c = 0; c < sheet.CellCount(); ++c)
        for (int side : {kFront, kBack}) {
          const int p = sheet.Cell(c).PageNumber(side);
          // In a host, pages of its back half move past the nested pages, which take the middle.
          // For a 16-page host from 1 with an 8-page child, host pages 1-8 stay 1-8, pages 9-16
          // become 17-24, the child gets 9-16 and the next sibling starts at 25.
          const int shift = !node->children.empty() && p > half ? nested : 0;
          sheet.SetPageNumber(c, side, SignedRunPosition(p + shift + first - 1));
        }
    }
    if (!node->children.empty()) NumberPages(node->children, first + half, counter, nestedPages);
    first += pages + nested;
  }
}

void ImpositionJob::NumberSignaturesFromLast(const SignatureNodeList& list, int& counter) const {
  for (const auto& node : list) {
    // Uses the same depth-first order as NumberPages; Rebuild starts the counter at minus the
    // instance count.
    node->signature->SetSequenceNumbers(node->signature->FirstSequence(), counter++);
    NumberSignaturesFromLast(node->children, counter);
  }
}

}  // namespace tessel
