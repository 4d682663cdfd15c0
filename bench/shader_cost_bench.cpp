// Shader cost: the DXIL of each custom shader against a passthrough shader
// of the same signature (one sample of the picture, returned unchanged), all
// compiled by tools/shaderc in this build. Read from the disassemblies the
// compile writes: the instructions of main, and per pixel the instructions
// run and the texture fetches (sample*, textureLoad, textureGather*) made,
// fewest and most over the paths through main's branches.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_report.hpp"

#ifndef ORVANE_SHADER_DIR
#error "the build names the folders of the disassemblies"
#endif

namespace {

// One basic block of main. A block with an empty next ends the path, as a return does.
struct Block {
  std::size_t instructions = 0;
  std::size_t fetches = 0;
  std::vector<std::string> next;  // successor labels
};

// Filled by position in Analyse, so the order of the four fields matters there.
struct Range {
  std::size_t min_i, max_i, min_f, max_f;  // instructions and fetches
};

// Result of Analyse. The other numbers count only when read is true; otherwise error says why.
struct Cost {
  bool read = false;
  std::string error;
  std::size_t instructions = 0, fetches = 0;  // in main, statically
  std::size_t min_run = 0, max_run = 0;  // instructions on a path from entry to return
  std::size_t min_fetches = 0, max_fetches = 0;
  std::size_t branches = 0;
};

std::wstring WindowsPath(const std::string& path) {
  std::wstring out;
  // An absolute Unix path gets the drive Wine maps to the root: "/a/b" becomes "Z:\a\b". Other
  // paths only have their slashes turned.
  if (!path.empty() && path.front() == '/') out = L"Z:";
  for (const char c : path) out += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return out;
}

bool IsFetch(const std::string& line) {
  // Matched as prefixes, so "@dx.op.sample" also finds sampleLevel and sampleGrad.
  for (const char* op : {"@dx.op.sample", "@dx.op.textureLoad", "@dx.op.textureGather"}) {
    if (line.find(op) != std::string::npos) return true;
  }
  return false;
}

// The labels a terminator names ("label %12"), in order.
std::vector<std::string> Targets(const std::string& line) {
  std::vector<std::string> out;
  // Skips the 7 characters of "label %" and takes the digits after them: "br i1 %3, label %4,
  // label %9" gives "4" and "9", the same form Analyse uses as block keys.
  for (std::size_t at = line.find("label %"); at != std::string::npos; at = line.find("label %", at + 1)) {
    std::size_t end = at + 7;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    out.push_back(line.substr(at + 7, end - at - 7));
  }
  return out;
}

// Reads main line by line into blocks keyed by label, then folds the block counts from the returns
// back to the entry.
Cost Analyse(const std::string& path) {
  Cost cost;
  std::ifstream in(WindowsPath(path).c_str());
  if (!in) {
    cost.error = "cannot read " + path;
    return cost;
  }
  std::map<std::string, Block> blocks;
  std::string line, current;
  bool in_main = false;
  while (std::getline(in, line)) {
    if (!in_main) {
      if (line.rfind("define void @main()", 0) == 0) {
        in_main = true;
        current = "0";  // the entry block has no label line
      }
      continue;
    }
    if (line.rfind("}", 0) == 0) break;
    if (line.rfind("; <label>:", 0) == 0) {
      std::size_t end = 10;
      while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
      // The digits start at offset 10, after "; <label>:". They must match the text Targets
      // returns, or a successor would not be found under its label.
      current = line.substr(10, end - 10);
      continue;
    }
    const std::size_t first = line.find_first_not_of(' ');
    // Instructions are indented, so blank lines, lines starting in the first column and indented
    // comments are not counted.
    if (first == std::string::npos || first == 0 || line[first] == ';') continue;
    Block& b = blocks[current];
    ++b.instructions;
    ++cost.instructions;
    if (IsFetch(line)) {
      ++b.fetches;
      ++cost.fetches;
    }
    if (line.compare(first, 3, "br ") == 0 || line.compare(first, 7, "switch ") == 0) {
      b.next = Targets(line);
      // An unconditional br names one label and is no branch; a conditional one names two and
      // counts once.
      if (b.next.size() > 1) ++cost.branches;
    }
  }
  if (!in_main) {
    cost.error = "no main in " + path;
    return cost;
  }
  // Fewest and most from each block to the return, over its successors
  // (main has branches, no loops).
  std::map<std::string, Range> to_end;
  std::map<std::string, bool> visiting;
  // Depth-first with a memo in to_end, so a block shared by several paths is computed once.
  // Example: an entry of 10 instructions branches to blocks of 5 and 20, which both go on to a
  // last block of 3. The last block gives 3, the two give 8 and 23, and the entry 18 to 33.
  const std::function<bool(const std::string&)> walk = [&](const std::string& label) {
    if (to_end.count(label) != 0) return true;
    // A finished label is answered by the test above, so one that is marked here without a result
    // is still on the current path. That is why the mark is never cleared.
    if (visiting[label]) return false;  // a loop
    visiting[label] = true;
    // The reference stays valid through the recursion, as a std::map does not move its elements on
    // insertion.
    const Block& b = blocks[label];
    Range r{b.instructions, b.instructions, b.fetches, b.fetches};
    if (!b.next.empty()) {
      // Minima start at the largest size_t and maxima at 0, so the first successor sets all four.
      Range best{~std::size_t{0}, 0, ~std::size_t{0}, 0};
      for (const std::string& n : b.next) {
        if (!walk(n)) return false;
        const Range& t = to_end[n];
        // Instructions and fetches are folded separately: the path with the fewest instructions
        // need not be the one with the fewest fetches.
        best = {std::min(best.min_i, t.min_i), std::max(best.max_i, t.max_i), std::min(best.min_f, t.min_f),
                std::max(best.max_f, t.max_f)};
      }
      r = {r.min_i + best.min_i, r.max_i + best.max_i, r.min_f + best.min_f, r.max_f + best.max_f};
    }
    to_end[label] = r;
    return true;
  };
  if (!walk("0")) {
    cost.error = "a loop in main of " + path;
    return cost;
  }
  const Range& entry = to_end["0"];
  cost.min_run = entry.min_i;
  cost.max_run = entry.max_i;
  cost.min_fetches = entry.min_f;
  cost.max_fetches = entry.max_f;
  // Set last, so that each early return above leaves it false.
  cost.read = true;
  return cost;
}

std::string Span(std::size_t lo, std::size_t hi) {
  return lo == hi ? std::to_string(lo) : std::to_string(lo) + "-" + std::to_string(hi);
}

}  // namespace

int main(int argc, char** argv) {
  struct Shader {
    const char* name;
    std::string path;
  };
  // Pairs: each custom shader is followed directly by its passthrough, and the loop relies on that
  // order for i % 2 and i + 1.
  const Shader shaders[] = {
      {"output_encode (0x6BC6B2F3)", std::string(ORVANE_SHADER_DIR) + "/output_encode.dxil.txt"},
      {"passthrough, same signature", std::string(ORVANE_PASSTHROUGH_DIR) + "/passthrough_output.dxil.txt"},
      {"scene_composite (0x5244E47D)", std::string(ORVANE_SHADER_DIR) + "/scene_composite.dxil.txt"},
      {"passthrough, same signature", std::string(ORVANE_PASSTHROUGH_DIR) + "/passthrough_composite.dxil.txt"},
  };
  bench::Table table{"Shader cost (DXIL, shader model 6.7, -O3)",
                     {"instructions", "run per pixel", "texture fetches", "fetches per pixel", "branches",
                      "vs passthrough"},
                     {},
                     {}};
  bool ok = true;
  Cost baseline;
  for (std::size_t i = 0; i < 4; ++i) {
    const Cost c = Analyse(shaders[i].path);
    // An unreadable shader loses its row and makes the exit code 1, while the others are still
    // reported.
    if (!c.read) {
      std::fprintf(stderr, "%s\n", c.error.c_str());
      ok = false;
      continue;
    }
    const bool is_passthrough = i % 2 == 1;
    std::string versus = "-";
    if (!is_passthrough) {
      // If the passthrough cannot be read, the comparison stays "-" and the error is printed on
      // its own turn in the loop.
      baseline = Analyse(shaders[i + 1].path);
      if (baseline.read && baseline.max_run != 0 && baseline.max_fetches != 0) {
        // Compares the costliest paths: 300 instructions against 20 give "15.0x".
        versus = bench::Fixed(static_cast<double>(c.max_run) / static_cast<double>(baseline.max_run), 1) +
                 "x instructions, " +
                 bench::Fixed(static_cast<double>(c.max_fetches) / static_cast<double>(baseline.max_fetches), 0) +
                 "x fetches (most)";
      }
    }
    table.rows.push_back({shaders[i].name,
                          {std::to_string(c.instructions), Span(c.min_run, c.max_run), std::to_string(c.fetches),
                           Span(c.min_fetches, c.max_fetches), std::to_string(c.branches), versus},
                          {{"instructions", static_cast<double>(c.instructions)},
                           {"min_instructions_per_pixel", static_cast<double>(c.min_run)},
                           {"max_instructions_per_pixel", static_cast<double>(c.max_run)},
                           {"texture_fetches", static_cast<double>(c.fetches)},
                           {"min_fetches_per_pixel", static_cast<double>(c.min_fetches)},
                           {"max_fetches_per_pixel", static_cast<double>(c.max_fetches)},
                           {"branches", static_cast<double>(c.branches)}}});
  }
  table.notes.push_back("instructions: those of main in the disassembly (resource handles, input loads and output "
                        "stores included); per pixel: fewest-most over the paths through main's branches");
  table.notes.push_back("texture fetches: sample, sampleLevel, sampleBias, sampleGrad, sampleCmp, textureLoad, "
                        "textureGather calls");
  bench::Print(table);
  bench::WriteJson(bench::JsonPath(argc, argv), {table});
  return ok ? 0 : 1;
}
