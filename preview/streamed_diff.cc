// preview/streamed_diff.cc -- two texts walked together: bytes compared where they agree,
// regions diffed where they part, hunks written as they close.
#include "preview/streamed_diff.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/find_byte.h"
#include "platform/kept_text.h"
#include "preview/change_blocks.h"

namespace kovra {

namespace preview {
namespace {

using platform::ByteReader;
using platform::Status;

// A read of a side takes this many bytes.
constexpr size_t kChunk = 256 * 1024;
// The rest of both texts after the first change is taken whole when each side has at most
// this many bytes (and DiffStyle::regional_span lines).
constexpr uint64_t kWholeBytes = 4 * 1024 * 1024;

// The number of LF bytes in [p, p + n), eight at a time.
size_t CountLf(const char* p, size_t n) {
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr uint64_t kLfs = 0x0a0a0a0a0a0a0a0aULL;
  size_t count = 0, i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    const uint64_t x = word ^ kLfs;  // a zero byte where an LF was
    // The high bit of each byte set where that byte of x is not zero.
    const uint64_t nonzero = ((x & kLow7) + kLow7) | x;
    uint64_t zero = ~nonzero & ~kLow7;
    for (; zero != 0; zero &= zero - 1) ++count;
  }
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

// The length of the common start of x and y, both n bytes long.
size_t Mismatch(const char* x, const char* y, size_t n) {
  constexpr size_t kStep = 4096;
  size_t i = 0;
  for (; i < n; i += kStep) {
    const size_t step = std::min(kStep, n - i);
    if (std::memcmp(x + i, y + i, step) != 0) break;
  }
  for (; i < n && x[i] == y[i]; ++i) {
  }
  return std::min(i, n);
}

// The position of the last LF in [p, p + n), or n when there is none.
size_t LastLf(const char* p, size_t n) {
  for (size_t i = n; i > 0; --i) {
    if (p[i - 1] == '\n') return i - 1;
  }
  return n;
}

// One text, read in chunks. Bytes are addressed by their offset in the text; the buffer holds
// them from the offset given to Keep on (and some before it), so offsets stay valid while
// views last only until the next read.
class Side {
 public:
  Side(ByteReader& in, Status* status) : in_(in), status_(status) {}

  // Bytes before from are no longer needed.
  void Keep(uint64_t from) { keep_ = from; }
  // The offset of the first byte held.
  uint64_t first() const { return base_; }
  // Whether the text has a byte at offset (reading on as needed).
  bool Has(uint64_t offset) {
    while (offset >= base_ + buffer_.size()) {
      if (!ReadMore()) return false;
    }
    return true;
  }
  // REQUIRES: Has(offset).
  const char* At(uint64_t offset) const { return buffer_.data() + (offset - base_); }
  size_t Available(uint64_t offset) const {
    return static_cast<size_t>(base_ + buffer_.size() - offset);
  }
  std::string_view View(uint64_t from, uint64_t to) const {
    return std::string_view(At(from), static_cast<size_t>(to - from));
  }
  // Sets *end after the LF of the line that starts at start (or at the end of the text).
  // False when start is the end of the text.
  bool LineEnd(uint64_t start, uint64_t* end) {
    if (!Has(start)) return false;
    uint64_t from = start;
    for (;;) {
      const char* p = At(from);
      const void* lf = FindByte(p, '\n', Available(from));
      if (lf != nullptr) {
        *end = from + static_cast<uint64_t>(static_cast<const char*>(lf) - p) + 1;
        return true;
      }
      from = base_ + buffer_.size();
      if (!ReadMore()) {
        *end = from;
        return true;
      }
    }
  }

 private:
  bool ReadMore() {
    if (done_) return false;
    const uint64_t drop = keep_ > base_ ? keep_ - base_ : 0;
    if (drop > 0 && drop >= buffer_.size() / 2) {
      buffer_.erase(0, static_cast<size_t>(drop));
      base_ += drop;
    }
    const size_t old = buffer_.size();
    buffer_.resize(old + kChunk);
    size_t got = 0;
    const Status read = in_.Read(&buffer_[old], kChunk, &got);
    buffer_.resize(old + got);
    if (!read.ok()) {
      if (status_->ok()) *status_ = read;
      done_ = true;
    }
    if (got == 0) done_ = true;
    return got > 0;
  }

  ByteReader& in_;
  Status* status_;
  std::string buffer_;
  uint64_t base_ = 0;  // the offset of buffer_[0]
  uint64_t keep_ = 0;
  bool done_ = false;
};

// The lines of a side from one place on, found as they are asked for.
class LinesFrom {
 public:
  LinesFrom(Side& side, uint64_t start) : side_(side), start_(start) {}
  // Whether line k (from 0) exists.
  bool Has(size_t k) {
    while (ends_.size() <= k && !at_end_) {
      uint64_t end = 0;
      if (side_.LineEnd(Start(ends_.size()), &end)) {
        ends_.push_back(end);
      } else {
        at_end_ = true;
      }
    }
    return k < ends_.size();
  }
  // REQUIRES: Has(k) was true; valid until the side reads on.
  std::string_view View(size_t k) const { return side_.View(Start(k), ends_[k]); }
  // The offset where line k starts (the end of the text after the last line).
  uint64_t Start(size_t k) const { return k == 0 ? start_ : ends_[k - 1]; }
  // The first count lines as views.
  Lines Views(size_t count) const {
    Lines lines;
    lines.reserve(count);
    for (size_t k = 0; k < count; ++k) lines.push_back(View(k));
    return lines;
  }

 private:
  Side& side_;
  uint64_t start_;
  std::vector<uint64_t> ends_;
  bool at_end_ = false;
};

// Collects the lines of a hunk and writes it when it closes: after more than twice the context
// of unchanged lines, or at the end.
class HunkBuilder {
 public:
  HunkBuilder(std::string_view old_name, std::string_view new_name, size_t context,
              const DiffSink& sink)
      : old_name_(old_name), new_name_(new_name), context_(context), sink_(sink) {}

  bool open() const { return open_; }
  bool wrote() const { return wrote_; }
  bool binary() const { return binary_; }
  Status status() const { return status_; }

  // count unchanged lines passed over while no hunk is open; tail holds the last of them, at
  // most the context.
  void Pass(uint64_t count, const Lines& tail) {
    old_pos_ += count;
    new_pos_ += count;
    for (std::string_view line : tail) Lead(line);
  }
  void Common(std::string_view line) {
    ++old_pos_;
    ++new_pos_;
    if (!open_) {
      Lead(line);
      return;
    }
    queue_.emplace_back(line);
    if (queue_.size() > 2 * context_) Close();
  }
  // The old lines removed become the new lines added, at the current place.
  void Change(const Lines& removed, const Lines& added) {
    if (!open_) {
      Open();
    } else {
      for (const std::string& line : queue_) Body(' ', line);
      counts_common(queue_.size());
      queue_.clear();
    }
    for (std::string_view line : removed) {
      if (FindByte(line.data(), '\0', line.size()) != nullptr) binary_ = true;
      Body('-', line);
    }
    for (std::string_view line : added) Body('+', line);
    old_count_ += removed.size();
    new_count_ += added.size();
    old_pos_ += removed.size();
    new_pos_ += added.size();
  }
  void Finish() {
    if (open_) Close();
  }

 private:
  void counts_common(size_t n) {
    old_count_ += n;
    new_count_ += n;
  }
  void Lead(std::string_view line) {
    if (context_ == 0) return;
    lead_.emplace_back(line);
    if (lead_.size() > context_) lead_.pop_front();
  }
  void Open() {
    open_ = true;
    body_ = std::make_unique<platform::KeptText>();
    old_start_ = old_pos_ - lead_.size();
    new_start_ = new_pos_ - lead_.size();
    old_count_ = new_count_ = 0;
    for (const std::string& line : lead_) Body(' ', line);
    counts_common(lead_.size());
    lead_.clear();
  }
  void Body(char mark, std::string_view line) {
    WriteMarkedLine(mark, line, [this](std::string_view out) {
      Status appended = body_->Append(out);
      if (appended.ok()) appended = body_->Append("\n");
      if (!appended.ok() && status_.ok()) status_ = appended;
    });
  }
  // Writes the hunk with at most the context of the unchanged lines after its last change; the
  // last of those lines lead the next hunk.
  void Close() {
    const size_t trailing = std::min(context_, queue_.size());
    for (size_t i = 0; i < trailing; ++i) Body(' ', queue_[i]);
    counts_common(trailing);
    for (size_t i = std::max(trailing, queue_.size() - std::min(queue_.size(), context_));
         i < queue_.size(); ++i) {
      Lead(queue_[i]);
    }
    queue_.clear();
    open_ = false;
    if (!wrote_) {
      sink_("--- " + std::string(old_name_));
      sink_("+++ " + std::string(new_name_));
      wrote_ = true;
    }
    sink_("@@ -" + HunkRange(old_start_, old_count_) + " +" + HunkRange(new_start_, new_count_) +
          " @@");
    EmitBody();
    body_.reset();
  }
  // The body's lines to the sink, each without its LF.
  void EmitBody() {
    std::string chunk(std::min<uint64_t>(body_->size(), kChunk), '\0');
    std::string partial;
    for (uint64_t offset = 0; offset < body_->size();) {
      size_t got = 0;
      const Status read = body_->ReadAt(offset, &chunk[0], chunk.size(), &got);
      if (!read.ok() || got == 0) {
        if (status_.ok()) status_ = read.ok() ? Status::Error(EIO, "read hunk") : read;
        return;
      }
      offset += got;
      std::string_view rest(chunk.data(), got);
      for (size_t lf = rest.find('\n'); lf != std::string_view::npos; lf = rest.find('\n')) {
        if (partial.empty()) {
          sink_(rest.substr(0, lf));
        } else {
          partial.append(rest.substr(0, lf));
          sink_(partial);
          partial.clear();
        }
        rest.remove_prefix(lf + 1);
      }
      partial.append(rest);
    }
  }

  std::string_view old_name_, new_name_;
  size_t context_;
  const DiffSink& sink_;
  bool open_ = false;
  bool wrote_ = false;
  bool binary_ = false;
  Status status_;
  uint64_t old_pos_ = 0, new_pos_ = 0;  // the index of the next line of each side
  uint64_t old_start_ = 0, new_start_ = 0, old_count_ = 0, new_count_ = 0;  // of the open hunk
  std::deque<std::string> lead_;    // closed: the last unchanged lines, at most the context
  std::vector<std::string> queue_;  // open: the unchanged lines since the last change
  std::unique_ptr<platform::KeptText> body_;  // open: the hunk's lines, each ended by LF
};

class StreamedDiff {
 public:
  StreamedDiff(ByteReader& old_text, ByteReader& new_text, const DiffStyle& style,
               HunkBuilder& hunks, Status* status)
      : a_(old_text, status), b_(new_text, status), style_(style), hunks_(hunks) {}

  void Run() {
    bool first = true;
    for (;;) {
      if (!hunks_.open()) {
        if (!PassCommon()) break;
        if (first && TakeWhole()) break;
      }
      first = false;
      a_.Keep(pa_);
      b_.Keep(pb_);
      uint64_t end_a = 0, end_b = 0;
      const bool has_a = a_.LineEnd(pa_, &end_a);
      const bool has_b = b_.LineEnd(pb_, &end_b);
      if (!has_a && !has_b) break;
      if (has_a && has_b && a_.View(pa_, end_a) == b_.View(pb_, end_b)) {
        hunks_.Common(a_.View(pa_, end_a));
        pa_ = end_a;
        pb_ = end_b;
        continue;
      }
      Region();
    }
    hunks_.Finish();
  }

 private:
  // The start of the earliest of the last lines before pa_ that can lead a hunk: at most the
  // context of them, none before floor (nor before the bytes the buffer still holds, which are
  // all that the lines can need).
  uint64_t LeadStart(uint64_t floor) const {
    const uint64_t lo = std::max(floor, a_.first());
    uint64_t p = pa_;
    for (size_t i = 0; i < style_.context && p > lo; ++i) {
      // p - 1 is the LF that ends the line before p.
      const size_t n = static_cast<size_t>(p - 1 - lo);
      const size_t lf = LastLf(a_.At(lo), n);
      p = lf == n ? lo : lo + lf + 1;
    }
    return p;
  }

  // Passes over the lines both sides share from pa_ and pb_ by comparing their bytes. Returns
  // false when both ended together; else pa_ and pb_ are the starts of two lines that differ
  // (or of a line and the end of the other side).
  bool PassCommon() {
    const uint64_t floor = pa_;
    uint64_t lines = 0;
    uint64_t k = 0;  // bytes after pa_ and pb_ known to agree (within a line)
    bool more = true;
    for (;;) {
      a_.Keep(LeadStart(floor));
      b_.Keep(pb_);
      const bool has_a = a_.Has(pa_ + k), has_b = b_.Has(pb_ + k);
      if (!has_a || !has_b) {
        if (!has_a && !has_b) {
          // A last line without LF that both share, or nothing more.
          if (k > 0) {
            pa_ += k;
            pb_ += k;
            ++lines;
          }
          more = false;
        }
        break;
      }
      const size_t n = std::min(a_.Available(pa_ + k), b_.Available(pb_ + k));
      const char* x = a_.At(pa_ + k);
      const size_t m = Mismatch(x, b_.At(pb_ + k), n);
      const size_t lf = LastLf(x, m);
      if (lf < m) {
        lines += CountLf(x, lf + 1);
        pa_ += k + lf + 1;
        pb_ += k + lf + 1;
        k = m - (lf + 1);
      } else {
        k += m;
      }
      if (m < n) break;
    }
    Lines tail;
    const uint64_t lead = LeadStart(floor);
    for (uint64_t p = lead; p < pa_;) {
      const size_t n = static_cast<size_t>(pa_ - p);
      const void* end = FindByte(a_.At(p), '\n', n);
      const size_t len = end == nullptr ? n : static_cast<const char*>(end) - a_.At(p) + 1;
      tail.push_back(a_.View(p, p + len));
      p += len;
    }
    hunks_.Pass(lines, tail);
    return more;
  }

  // At the first change: when the rest of both sides is small, diffs it whole as
  // WriteUnifiedDiff does and returns true.
  bool TakeWhole() {
    LinesFrom a(a_, pa_), b(b_, pb_);
    size_t count_a = 0, count_b = 0;
    if (!Loaded(a, pa_, &count_a) || !Loaded(b, pb_, &count_b)) return false;
    const Lines old_lines = a.Views(count_a), new_lines = b.Views(count_b);
    const std::vector<Block> blocks =
        ChangeBlocks(old_lines, new_lines, style_.regional_span, style_.region_window);
    Feed(old_lines, new_lines, blocks, count_a);
    pa_ = a.Start(count_a);
    pb_ = b.Start(count_b);
    return true;
  }
  // Whether the side ends within regional_span lines and kWholeBytes after start; *count: its
  // lines.
  bool Loaded(LinesFrom& lines, uint64_t start, size_t* count) const {
    size_t k = 0;
    while (lines.Has(k)) {
      if (k >= style_.regional_span || lines.Start(k + 1) - start > kWholeBytes) return false;
      ++k;
    }
    *count = k;
    return true;
  }

  // The change that starts at pa_ and pb_: the nearest place within the window where the sides
  // agree again ends it; the region up to there goes to the diff library.
  void Region() {
    const size_t window = std::max<size_t>(1, style_.region_window);
    LinesFrom a(a_, pa_), b(b_, pb_);
    // Every line the search below may look at is read first, so that no view moves under it.
    (void)a.Has(window + kResyncLines);
    (void)b.Has(window + kResyncLines);
    size_t end_a = 0, end_b = 0;
    const bool found = NearestAgreement(a, b, window, &end_a, &end_b);
    if (!found) {
      for (end_a = 0; end_a < window && a.Has(end_a);) ++end_a;
      for (end_b = 0; end_b < window && b.Has(end_b);) ++end_b;
    }
    const Lines old_lines = a.Views(end_a), new_lines = b.Views(end_b);
    std::vector<Block> blocks;
    LibraryBlocks(old_lines, 0, end_a, new_lines, 0, end_b, &blocks);
    Feed(old_lines, new_lines, blocks, end_a);
    pa_ = a.Start(end_a);
    pb_ = b.Start(end_b);
  }
  // The places x and y (each at most window, not both 0) with the least x + y, and of those the
  // least x, where a from x and b from y agree (Agree); false when there is none. Only places
  // whose first lines are equal can agree (or the ends of both), so the lines of b are looked
  // up by their hash rather than every pair tried: the cost grows with the window, not with its
  // square, also where nothing agrees. REQUIRES: a and b hold window + kResyncLines lines or
  // all of theirs.
  static bool NearestAgreement(LinesFrom& a, LinesFrom& b, size_t window, size_t* end_a,
                               size_t* end_b) {
    std::vector<std::pair<size_t, size_t>> b_lines;  // (hash, y), in order
    size_t b_count = 0;                              // the lines of b within the window
    for (; b_count <= window && b.Has(b_count); ++b_count) {
      b_lines.emplace_back(std::hash<std::string_view>()(b.View(b_count)), b_count);
    }
    std::sort(b_lines.begin(), b_lines.end());
    size_t best = SIZE_MAX;
    for (size_t x = 0; x <= window && x < best; ++x) {
      if (!a.Has(x)) {
        // The end of a agrees with the end of b only.
        if (b_count <= window && !b.Has(b_count) && x + b_count < best && x + b_count > 0) {
          best = x + b_count;
          *end_a = x;
          *end_b = b_count;
        }
        break;
      }
      const size_t hash = std::hash<std::string_view>()(a.View(x));
      auto y = std::lower_bound(b_lines.begin(), b_lines.end(), std::make_pair(hash, size_t{0}));
      for (; y != b_lines.end() && y->first == hash && x + y->second < best; ++y) {
        if (x + y->second == 0 || !Agree(a, x, b, y->second)) continue;
        best = x + y->second;
        *end_a = x;
        *end_b = y->second;
        break;
      }
    }
    return best != SIZE_MAX;
  }
  // Whether a from x and b from y agree for kResyncLines lines, or up to the ends of both.
  static bool Agree(LinesFrom& a, size_t x, LinesFrom& b, size_t y) {
    for (size_t t = 0; t < kResyncLines; ++t) {
      const bool has_a = a.Has(x + t), has_b = b.Has(y + t);
      if (!has_a || !has_b) return !has_a && !has_b;
      if (a.View(x + t) != b.View(y + t)) return false;
    }
    return true;
  }

  // Hands the lines of a span and its change blocks to the hunks, up to old line count.
  void Feed(const Lines& old_lines, const Lines& new_lines, const std::vector<Block>& blocks,
            size_t count) {
    size_t pos = 0;
    for (const Block& block : blocks) {
      for (; pos < block.old_start; ++pos) hunks_.Common(old_lines[pos]);
      const auto removed = old_lines.begin() + static_cast<std::ptrdiff_t>(block.old_start);
      const auto added = new_lines.begin() + static_cast<std::ptrdiff_t>(block.new_start);
      hunks_.Change(Lines(removed, removed + static_cast<std::ptrdiff_t>(block.old_count)),
                    Lines(added, added + static_cast<std::ptrdiff_t>(block.new_count)));
      pos = block.old_start + block.old_count;
    }
    for (; pos < count; ++pos) hunks_.Common(old_lines[pos]);
  }

  Side a_, b_;
  const DiffStyle& style_;
  HunkBuilder& hunks_;
  uint64_t pa_ = 0, pb_ = 0;  // the starts of the next lines of the old and the new text
};

}  // namespace

StreamedDiffResult WriteStreamedDiff(std::string_view old_name, std::string_view new_name,
                                     platform::ByteReader& old_text, platform::ByteReader& new_text,
                                     const DiffStyle& style, const DiffSink& sink,
                                     platform::Status* status) {
  *status = Status::Ok();
  HunkBuilder hunks(old_name, new_name, style.context, sink);
  StreamedDiff(old_text, new_text, style, hunks, status).Run();
  if (status->ok() && !hunks.status().ok()) *status = hunks.status();
  if (!status->ok()) return StreamedDiffResult::kError;
  if (hunks.binary()) return StreamedDiffResult::kBinary;
  return hunks.wrote() ? StreamedDiffResult::kChanged : StreamedDiffResult::kEqual;
}

}  // namespace preview

}  // namespace kovra
