// ini/layout_writer.h -- the output of a scan that keeps the file's layout (--keep-layout).
//
// Under --keep-layout every line the scan passes on keeps the bytes it had, its own line end
// included; only the lines a command changes, adds or removes differ. The scan reads each line
// without its trailing blanks, as ever; this writer knows the line as read (SetInputLine) and
// writes that wherever the scan passes the line on unchanged. Besides:
// - The keys a section is still owed are written at its end, which the scan learns at the next
//   header. They belong after the section's last key line, before the empty lines and comments
//   that follow it (which mostly introduce the next section). So such lines are held (Hold)
//   until a line that is no such line comes (WriteLine), and the owed keys go before them
//   (before_held()).
// - The last line keeps its end, or its lack of one, and a 0x1A that closed the text stays
//   (Finish). Lines are passed on one behind, so that the last can still be given its end.
#ifndef KOVRA_INI_LAYOUT_WRITER_H_
#define KOVRA_INI_LAYOUT_WRITER_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace kovra {

class LayoutWriter : public platform::LineWriter {
 public:
  // out gets every byte; new_line_end ends the lines that have no end of their own (new lines).
  LayoutWriter(platform::LineWriter& out, platform::LineEnd new_line_end);

  // The input line being handled, as read (it must live until the next call), and its end
  // (nothing for a last line without one): the lines given until the next call get that end,
  // and a line given that is raw without its trailing blanks is written as raw.
  void SetInputLine(std::string_view raw, std::optional<platform::LineEnd> end);
  // After the input: the lines given are new ones, with the end of new lines.
  void EndInput();

  // The held lines, then line.
  void WriteLine(std::string_view line) override;
  // Not used by the scan: bytes go out after the held lines and the last line's end.
  void Write(std::string_view bytes) override;
  platform::Status Close() override;

  // An empty line or a comment after a section's last key line.
  void Hold(std::string_view line);
  // Writes the held lines.
  void Release();
  // A writer whose lines go before the held ones, with the end of new lines.
  platform::LineWriter& before_held() { return before_held_; }

  // Whether no line was given yet, and whether the last line given (held or not) is empty or
  // blank.
  bool empty() const { return held_.empty() && !pending_; }
  bool ends_in_empty_line() const;

  // Writes what is held and the last line: with its end, or without one when the input's last
  // line had none (last_line_unended); then a 0x1A when one closed the input (end_mark).
  void Finish(bool last_line_unended, bool end_mark);

 private:
  // A writer for before_held(): lines straight to the output, before the held ones.
  class BeforeHeld : public platform::LineWriter {
   public:
    explicit BeforeHeld(LayoutWriter& layout) : layout_(layout) {}
    void WriteLine(std::string_view line) override { layout_.Emit(line, layout_.new_line_end_); }
    void Write(std::string_view bytes) override { layout_.out_.Write(bytes); }
    platform::Status Close() override { return platform::Status::Ok(); }

   private:
    LayoutWriter& layout_;
  };

  using Line = std::pair<std::string, std::optional<platform::LineEnd>>;

  // line, or the input line as read when line is it without its trailing blanks.
  std::string_view AsRead(std::string_view line) const;
  // Passes line on, one behind: the line before it goes out with its end.
  void Emit(std::string_view line, std::optional<platform::LineEnd> end);
  void WritePending();

  platform::LineWriter& out_;
  const platform::LineEnd new_line_end_;
  std::optional<platform::LineEnd> end_;
  std::string_view raw_;
  std::vector<Line> held_;
  std::optional<Line> pending_;  // the last line emitted, not yet written
  BeforeHeld before_held_{*this};
};

}  // namespace kovra

#endif  // KOVRA_INI_LAYOUT_WRITER_H_
