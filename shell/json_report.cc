/*
 * Builds the JSON text of a run from a finished RunReport and its header. JsonReport goes through
 * the entries in order and hands each to Entry, which puts it together from small helpers that
 * each return one JSON value. File names, labels, message texts and diffs go through Text, which
 * asks IsValidUtf8 whether the bytes can stand as a plain string. The ordered JSON type keeps the
 * keys in the order they are assigned.
 */
#include "shell/json_report.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace kovra {

namespace {

using Json = nlohmann::ordered_json;

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte such as 0x84 would otherwise widen to a
    // negative int and set the bits of its neighbours.
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 |
                       static_cast<uint8_t>(bytes[i + 1]) << 8 | static_cast<uint8_t>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out.push_back(kDigits[(v >> shift) & 63]);
  }
  // One or two bytes are left, filled up with zero bits and '='. The single byte 'A' (0x41) gives
  // v = 0x410000, digits 16 and 16, so "QQ==".
  if (i < bytes.size()) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out.push_back(kDigits[(v >> 18) & 63]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Strings that may hold DOS bytes must come through here, because dump() with its default error
// handler throws on a string that is not UTF-8.
Json Text(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return Json(std::string(bytes));
  // The shown text: the library's own replacement of what is no UTF-8.
  const std::string shown =
      Json(std::string(bytes)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  Json text = Json::object();
  text["base64"] = Base64(bytes);
  // The shown text is already serialized, with quotes and escapes; without parsing it back it
  // would be escaped twice.
  text["text"] = Json::parse(shown);
  return text;
}

Json Path(const ReportedPath& path) {
  Json out = Json::object();
  out["named"] = Text(path.named);
  out["found"] = Text(path.found);
  return out;
}

Json OptionalPath(const std::optional<ReportedPath>& path) {
  return path ? Path(*path) : Json(nullptr);
}

Json Paths(const std::vector<ReportedPath>& paths) {
  Json out = Json::array();
  for (const ReportedPath& path : paths) out.push_back(Path(path));
  return out;
}

Json Written(const std::vector<WrittenFile>& files, bool dry_run) {
  Json out = Json::array();
  for (const WrittenFile& file : files) {
    Json item = Json::object();
    item["path"] = Path(file.path);
    if (dry_run) item["diff"] = file.diff ? Text(*file.diff) : Json(nullptr);
    out.push_back(std::move(item));
  }
  return out;
}

Json Messages(const std::vector<ReportedMessage>& messages) {
  Json out = Json::array();
  for (const ReportedMessage& m : messages) {
    Json item = Json::object();
    item["level"] = m.level;
    item["label"] = Text(m.label);
    item["text"] = Text(m.text);
    item["error"] = m.error;
    out.push_back(std::move(item));
  }
  return out;
}

Json Console(const std::vector<ReportedMessage>& lines) {
  Json out = Json::array();
  for (const ReportedMessage& line : lines) out.push_back(Text(line.text));
  return out;
}

Json Entry(const FileEntry& entry, bool dry_run) {
  Json out = Json::object();
  out["action"] = entry.action;
  out["path"] = Path(entry.path);
  out["source"] = OptionalPath(entry.source);
  out["parent"] = entry.parent ? Json(*entry.parent) : Json(nullptr);
  out["changed"] = entry.Changed();
  out["backup"] = OptionalPath(entry.backup);
  out["kept_temp"] = Paths(entry.kept_temp);
  out["written"] = Written(entry.written, dry_run);
  out["removed"] = Paths(entry.removed);
  if (dry_run) {
    // Matches on the found path, not the name as given. It stays null when no matching file has a
    // diff, and the last match wins.
    Json diff = nullptr;
    for (const WrittenFile& file : entry.written) {
      if (file.path.found == entry.path.found && file.diff) diff = Text(*file.diff);
    }
    out["diff"] = diff;
  }
  out["messages"] = Messages(entry.messages);
  out["console"] = Console(entry.console);
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    uint32_t code;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, and a lead above 0xF4 would pass
    // U+10FFFF, so they fall to the else branch, as stray continuation bytes do.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    // Must come before the loop, which reads the bytes after the lead without checking for the
    // end.
    if (i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const uint8_t next = static_cast<uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Two-byte forms need no test here, since the lead range has ruled out overlong ones. E0 80 AF
    // decodes to 0x2F, below 0x800, and is refused.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string JsonReport(const RunReport& report, const ReportHeader& header) {
  Json doc = Json::object();
  doc["program"] = "kovra16";
  doc["report"] = 1;
  doc["dry_run"] = header.dry_run;
  Json files = Json::array();
  for (const FileEntry& entry : report.files()) files.push_back(Entry(entry, header.dry_run));
  doc["files"] = std::move(files);
  Json run = Json::object();
  run["messages"] = Messages(report.run().messages);
  run["console"] = Console(report.run().console);
  run["written"] = Written(report.run().written, header.dry_run);
  doc["run"] = std::move(run);
  doc["log_file"] = OptionalPath(header.log_file);
  doc["status"] = header.status;
  return doc.dump(2);
}

}  // namespace kovra
