// ini/layout_writer.cc -- held lines, each line's own end, the last line's end.
#include "ini/layout_writer.h"

#include "base/text.h"

namespace kovra {

namespace {

bool IsEmptyOrBlank(std::string_view line) { return TrimBlanks(line).empty(); }

}  // namespace

LayoutWriter::LayoutWriter(platform::LineWriter& out, platform::LineEnd new_line_end)
    : out_(out), new_line_end_(new_line_end), end_(new_line_end) {}

void LayoutWriter::SetInputLine(std::string_view raw, std::optional<platform::LineEnd> end) {
  raw_ = raw;
  end_ = end;
}

void LayoutWriter::EndInput() {
  raw_ = std::string_view();
  end_ = new_line_end_;
}

// Puts the cut blanks back only when they are all that differs. With raw_ "k=1  " the line "k=1"
// comes back as raw_, while "k=2" and "k=" are returned as given. The result is a view, so Emit
// and Hold copy it before the next input line replaces raw_.
std::string_view LayoutWriter::AsRead(std::string_view line) const {
  if (raw_.size() <= line.size() || raw_.substr(0, line.size()) != line) return line;
  return IsEmptyOrBlank(raw_.substr(line.size())) ? raw_ : line;
}

// Held lines follow pending_ in the output, so the last of them decides when there is one. With no
// line given yet the answer is false.
bool LayoutWriter::ends_in_empty_line() const {
  if (!held_.empty()) return IsEmptyOrBlank(held_.back().first);
  return pending_ && IsEmptyOrBlank(pending_->first);
}

void LayoutWriter::WritePending() {
  out_.Write(pending_->first);
  // A line that had no end is not the last any more: it gets the end of new lines.
  out_.Write(platform::LineEndBytes(pending_->second.value_or(new_line_end_)));
  pending_.reset();
}

void LayoutWriter::Emit(std::string_view line, std::optional<platform::LineEnd> end) {
  if (pending_) WritePending();
  pending_ = Line(std::string(line), end);
}

void LayoutWriter::Release() {
  for (const Line& line : held_) Emit(line.first, line.second);
  held_.clear();
}

void LayoutWriter::WriteLine(std::string_view line) {
  Release();
  Emit(AsRead(line), end_);
}

void LayoutWriter::Write(std::string_view bytes) {
  Release();
  if (pending_) WritePending();
  out_.Write(bytes);
}

void LayoutWriter::Hold(std::string_view line) {
  // end_ is stored with the line because it belongs to a later input line by the time of the
  // release.
  held_.emplace_back(std::string(AsRead(line)), end_);
}

void LayoutWriter::Finish(bool last_line_unended, bool end_mark) {
  // Releasing first makes the last held line, if there is one, the pending line, which is the one
  // that may go out without its end.
  Release();
  if (pending_) {
    if (last_line_unended) {
      out_.Write(pending_->first);
      pending_.reset();
    } else {
      WritePending();
    }
  }
  if (end_mark) out_.Write("\x1A");
}

platform::Status LayoutWriter::Close() { return out_.Close(); }

}  // namespace kovra
