// Glyph outlines as lists of path nodes, for comparing ours (read from the
// graphics state after charpath: our pathforall refuses a charpath outline)
// with Ghostscript's pathforall of the same glyph, within a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"

namespace q5::testing {

// One path node: its kind letter (m, l, c for a curve's three points
// together, h) and its points.
struct NODE {
  char kind;
  std::vector<double> xy;
};

// The current path of the graphics state as nodes.
inline std::vector<NODE> current_path_nodes() {
  std::vector<NODE> nodes;
  if (!gstate.path) return nodes;
  for (const PATHNODE* n = gstate.path->tail; n; n = n->next) {
    switch (n->kind) {
      case PK_MOVETO: nodes.push_back({'m', {n->x, n->y}}); break;
      case PK_LINETO:
      case PK_FLAT: nodes.push_back({'l', {n->x, n->y}}); break;
      case PK_CURVE1: nodes.push_back({'c', {n->x, n->y}}); break;
      case PK_CURVE2:
      case PK_CURVE3:
        if (!nodes.empty()) nodes.back().xy.insert(nodes.back().xy.end(), {n->x, n->y});
        break;
      case PK_CLOSE: nodes.push_back({'h', {}}); break;
    }
  }
  return nodes;
}

// The same outline written with or without a line back to the subpath's
// start before its closepath (Ghostscript draws one): that line dropped.
inline std::vector<NODE> without_closing_lines(const std::vector<NODE>& nodes) {
  std::vector<NODE> out;
  std::vector<double> start;
  for (const NODE& n : nodes) {
    if (n.kind == 'm') start = n.xy;
    if (n.kind == 'h' && !out.empty() && out.back().kind == 'l' && start.size() == 2 &&
        std::fabs(out.back().xy[0] - start[0]) <= 1.0 && std::fabs(out.back().xy[1] - start[1]) <= 1.0)
      out.pop_back();
    out.push_back(n);
  }
  return out;
}

inline std::vector<NODE> parse_nodes(const std::string& text) {
  std::vector<NODE> nodes;
  std::istringstream in(text);
  for (std::string t; in >> t;) {
    if (t == "m" || t == "l" || t == "c" || t == "h") {
      nodes.push_back({t[0], {}});
    } else if (!nodes.empty()) {
      nodes.back().xy.push_back(std::stod(t));
    }
  }
  return nodes;
}

// Ghostscript's pathforall after each glyph program (each leaves a glyph's
// path current), one list of nodes per program, closing lines dropped. The
// prelude runs first (the font file); options go to Ghostscript. raw keeps
// the closing lines.
inline std::vector<std::vector<NODE>> ghostscript_outlines(const std::string& name, const std::string& prelude,
                                                           const std::vector<std::string>& glyph_programs,
                                                           const std::string& options = "", bool raw = false) {
  namespace fs = std::filesystem;
  const fs::path program = fs::temp_directory_path() / ("OutlineNodes-" + name + "-" + std::to_string(::getpid()) + ".ps");
  std::string s = "/p { ( ) print 30 string cvs print } bind def " + prelude + "\n";
  for (const std::string& g : glyph_programs)
    s += g + " (N) print { ( m) print 2 array astore { p } forall } { ( l) print 2 array astore { p } forall } "
             "{ ( c) print 6 array astore { p } forall } { ( h) print } pathforall (\\n) print\n";
  if (FILE* f = std::fopen(program.c_str(), "w")) {
    std::fputs(s.c_str(), f);
    std::fclose(f);
  }
  std::string out;
  const std::string command = ghostscript_program().string() + " -q -dNODISPLAY -dNOPAUSE -dBATCH -dNOSAFER " +
                              options + " '" + program.string() + "' 2>&1";
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
  }
  fs::remove(program);
  std::vector<std::vector<NODE>> outlines;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("N ", 0) == 0) {
      std::vector<NODE> nodes = parse_nodes(line.substr(2));
      outlines.push_back(raw ? nodes : without_closing_lines(nodes));
    }
  return outlines;
}

// Each subpath run backwards from its start (TrueType outlines are drawn
// reversed by us, forwards by others): the segments in reverse order, a
// curve's control points swapped, a closing line made explicit. Every
// coordinate is multiplied by the scale.
inline std::vector<NODE> reversed_subpaths(const std::vector<NODE>& nodes, double scale = 1.0) {
  std::vector<NODE> out;
  std::size_t i = 0;
  while (i < nodes.size()) {
    if (nodes[i].kind != 'm') {
      out.push_back(nodes[i++]);
      continue;
    }
    const std::vector<double> start = nodes[i].xy;
    std::vector<std::vector<double>> points = {start};  // the end point of each segment
    std::vector<NODE> segments;
    std::size_t j = i + 1;
    for (; j < nodes.size() && (nodes[j].kind == 'l' || nodes[j].kind == 'c'); ++j) {
      segments.push_back(nodes[j]);
      points.push_back({nodes[j].xy[nodes[j].xy.size() - 2], nodes[j].xy.back()});
    }
    const bool closed = j < nodes.size() && nodes[j].kind == 'h';
    if (closed && points.back() != start) {
      segments.push_back({'l', start});
      points.push_back(start);
    }
    auto scaled = [&](std::vector<double> v) {
      for (double& x : v) x *= scale;
      return v;
    };
    out.push_back({'m', scaled(points.back())});
    for (std::size_t k = segments.size(); k-- > 0;) {
      const std::vector<double>& to = points[k];
      if (segments[k].kind == 'l') {
        out.push_back({'l', scaled(to)});
      } else {
        const std::vector<double>& c = segments[k].xy;
        out.push_back({'c', scaled({c[2], c[3], c[0], c[1], to[0], to[1]})});
      }
    }
    if (closed) {
      out.push_back({'h', {}});
      ++j;
    }
    i = j;
  }
  return out;
}

inline std::string describe(const NODE& n) {
  std::string s(1, n.kind);
  for (double v : n.xy) s += " " + std::to_string(v);
  return s;
}

// Node by node, every coordinate within the tolerance.
inline void expect_same_outline(const std::vector<NODE>& ours, const std::vector<NODE>& theirs, const std::string& what,
                                double tolerance = 1.0) {
  std::string a, b;
  for (const NODE& n : ours) a += describe(n) + "; ";
  for (const NODE& n : theirs) b += describe(n) + "; ";
  ASSERT_EQ(ours.size(), theirs.size()) << what << "\nours:   " << a << "\ntheirs: " << b;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    bool same = ours[i].kind == theirs[i].kind && ours[i].xy.size() == theirs[i].xy.size();
    for (std::size_t k = 0; same && k < ours[i].xy.size(); ++k)
      same = std::fabs(ours[i].xy[k] - theirs[i].xy[k]) <= tolerance;
    ASSERT_TRUE(same) << what << " node " << i << ": ours " << describe(ours[i]) << ", theirs " << describe(theirs[i]);
  }
}

}  // namespace q5::testing
