// preview/apply_diff_for_test.h -- the tests' own patch: a unified diff applied to a text.
#ifndef KOVRA_PREVIEW_APPLY_DIFF_FOR_TEST_H_
#define KOVRA_PREVIEW_APPLY_DIFF_FOR_TEST_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kovra {

namespace preview {

// Applies a unified diff (its two header lines first, each line ended by "\n") to old as `patch`
// does: context and '-' lines must be the old text's at the hunk's place, '+' lines are the new
// text, "\ No newline" drops the line end before it.
inline std::string Apply(const std::string& old_text, const std::string& diff) {
  std::vector<std::string> old_lines;
  for (size_t start = 0; start < old_text.size();) {
    size_t lf = old_text.find('\n', start);
    size_t end = lf == std::string::npos ? old_text.size() : lf + 1;
    old_lines.push_back(old_text.substr(start, end - start));
    start = end;
  }
  std::vector<std::string> lines;
  for (size_t start = 0; start < diff.size();) {
    size_t lf = diff.find('\n', start);
    lines.push_back(diff.substr(start, lf - start));
    start = lf + 1;
  }
  std::string out;
  size_t next_old = 0;  // the first old line not yet copied
  std::string* last = nullptr;
  std::string last_old;  // the old line a "\ No newline" after a ' ' or '-' line refers to
  for (size_t i = 2; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.compare(0, 4, "@@ -") == 0) {
      size_t start = std::stoul(line.substr(4));
      size_t count =
          line.find(',') < line.find(' ', 4) ? std::stoul(line.substr(line.find(',') + 1)) : 1;
      size_t first = count == 0 ? start : start - 1;
      for (; next_old < first; ++next_old) out += old_lines.at(next_old);
      continue;
    }
    if (line == "\\ No newline at end of file") {
      if (last != nullptr && !last->empty() && last->back() == '\n') last->pop_back();
      continue;
    }
    const std::string text = line.substr(1) + "\n";
    if (line[0] == ' ' || line[0] == '-') {
      const std::string& old_line = old_lines.at(next_old++);
      EXPECT_EQ(old_line.back() == '\n' ? old_line : old_line + "\n", text) << "at " << line;
    }
    if (line[0] == ' ' || line[0] == '+') {
      out += text;
      last = &out;
    } else {
      last = nullptr;
    }
  }
  for (; next_old < old_lines.size(); ++next_old) out += old_lines[next_old];
  return out;
}

// A text of 100,000 lines, and the same with edits far apart: two lines changed, two added after
// line 30,001, five dropped, and a run of 2 * region_window lines rewritten.
inline void LongTextWithEdits(size_t region_window, std::string* a, std::string* b) {
  for (int i = 0; i < 100000; ++i) {
    const std::string line = "k" + std::to_string(i) + "=v\n";
    *a += line;
    if (i == 10 || i == 99990) {
      *b += "k" + std::to_string(i) + "=changed\n";
    } else if (i == 30000) {
      *b += line + "added 1\nadded 2\n";
    } else if (i >= 50000 && i < 50005) {
      // dropped
    } else if (i >= 60000 && i < 60000 + 2 * static_cast<int>(region_window)) {
      *b += "r" + std::to_string(i) + "=rewritten\n";
    } else {
      *b += line;
    }
  }
}

// The hunk heads ("@@ -a,b +c,d @@") of a unified diff, in order.
inline std::vector<std::string> HunkHeads(const std::string& diff) {
  std::vector<std::string> heads;
  for (size_t at = diff.find("\n@@ "); at != std::string::npos; at = diff.find("\n@@ ", at + 1)) {
    heads.push_back(diff.substr(at + 1, diff.find('\n', at + 1) - at - 1));
  }
  return heads;
}

}  // namespace preview

}  // namespace kovra

#endif  // KOVRA_PREVIEW_APPLY_DIFF_FOR_TEST_H_
