// netware/state_file_client.cc -- the stand-in client: its state file parser and its calls.
//
// The parser is this file's own on purpose: the stand-in shares no code with the INI engine, so a
// fault there cannot hide behind the same fault here.
#include "netware/state_file_client.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

namespace netware {
namespace {

// The table is indexed by the numeric value of Call: CallName reads it that way, and ParseFailKey
// casts a matching index back to Call. The names must therefore stay in the order of the
// enumerators, or a [Fail] line would hit a different call.
constexpr const char* kCallNames[kCallCount] = {
    "NWCallsInit",           "NWGetDefaultConnectionID",
    "NWGetConnectionNumber", "NWGetConnectionInformation",
    "NWGetObjectName",       "NWReadPropertyValue",
    "NWGetInternetAddress",  "NWScanObject",
    "NWScanProperty",
};

constexpr size_t kMaxObjectName = 47;
constexpr size_t kMaxPropertyName = 15;
constexpr size_t kSegmentSize = 128;
// Flag values the scans deliver when a flag is set.
constexpr uint8_t kFlagOn = 0xFF;
// The largest client state file read: far above the state of any bindery, and small enough that
// a device or a sparse file named by NWCLIENT_STATE costs no more memory than this.
constexpr size_t kMaxStateFileBytes = 16 * 1024 * 1024;

// --- Text rules of the state file -------------------------------------------------------------

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Plain ASCII arithmetic keeps the result independent of the locale. Bytes outside a to z come
// back unchanged, so accented letters match only byte for byte.
constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// '*' matches any run of characters, every other byte itself without regard to case. On a
// mismatch the last '*' takes one more character, which is enough for a single wildcard kind.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  // p and n walk the pattern and the name; star is the last '*' seen and resume the name position
  // where the text after it is tried. For "A*C" against "ABCC", 'B' fails and moves resume to 2,
  // the first 'C' then matches but leaves a character over, so resume moves to 3 and the last 'C'
  // ends both.
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && Upper(pattern[p]) == Upper(name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern text left over here means the name was too short. An empty pattern thus matches only
  // an empty name, not every name.
  return p == pattern.size();
}

// A comment is a line that begins with ';', or the text from a blank followed by ';' on.
std::string_view StripComment(std::string_view line) {
  if (!line.empty() && line.front() == ';') return {};
  // The blank before ';' is required so that a value such as "A;B" keeps its semicolon. An
  // indented comment is also caught here: only its leading blanks remain, and the caller trims
  // those away.
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] == ';' && IsBlank(line[i - 1])) return line.substr(0, i);
  }
  return line;
}

// Splits s at the first sep: *head before it, the rest after it (empty when there is none).
std::string_view SplitAt(std::string_view s, char sep, std::string_view* rest) {
  // s is passed by value, so callers may pass the same variable as s and as rest to consume a list
  // piece by piece. An empty rest does not tell "a" from "a,"; callers that need the difference
  // search for the separator themselves before splitting.
  size_t at = s.find(sep);
  if (at == std::string_view::npos) {
    *rest = {};
    return s;
  }
  *rest = s.substr(at + 1);
  return s.substr(0, at);
}

bool ParseDecimal(std::string_view s, uint32_t max, uint32_t* out) {
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checking after each digit keeps v at or below max before the next multiplication, so the
    // 64-bit value cannot overflow however long the digit string is. Leading zeros are accepted,
    // and *out is left alone on failure.
    if (v > max) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

bool ParseDecimal16(std::string_view s, uint16_t* out) {
  uint32_t v = 0;
  if (!ParseDecimal(s, 0xFFFF, &v)) return false;
  *out = static_cast<uint16_t>(v);
  return true;
}

// At most `digits` hexadecimal digits; fewer are as if left-padded with zeros.
bool ParseHex(std::string_view s, size_t digits, uint64_t* out) {
  // The length limit is what bounds the value: 16 digits would fill the 64 bits, and the callers
  // ask for at most 12. A "0x" prefix is refused because 'x' is not a digit.
  if (s.empty() || s.size() > digits) return false;
  uint64_t v = 0;
  for (char c : s) {
    char u = Upper(c);
    int d = (u >= '0' && u <= '9') ? u - '0' : (u >= 'A' && u <= 'F') ? u - 'A' + 10 : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<uint64_t>(d);
  }
  *out = v;
  return true;
}

// digits must not exceed twice the size of T in bytes, since the cast would silently drop the
// higher digits. The callers pair 8 with 32-bit, 4 with 16-bit and 12 with 64-bit fields.
template <typename T>
bool ParseHexField(std::string_view s, size_t digits, T* out) {
  uint64_t v = 0;
  if (!ParseHex(s, digits, &v)) return false;
  *out = static_cast<T>(v);
  return true;
}

bool ParseName(std::string_view s, size_t max, std::string* out) {
  if (s.size() > max) return false;
  *out = std::string(s);
  return true;
}

// --- Sections and keys -------------------------------------------------------------------------

enum class Section { kNone, kConnection, kObject, kFail };

bool ParseSectionHead(std::string_view line, Section* section, ClientState* state) {
  // The caller passes a non-empty line that begins with '['. A lone "[" fails this test, so the
  // line has at least two characters when the length minus 2 is taken below.
  if (line.back() != ']') return false;
  std::string_view inner = Trim(line.substr(1, line.size() - 2));
  if (SameName(inner, "Connection")) {
    // A second [Connection] section goes on filling the same connection, and its keys overwrite
    // earlier values. A repeated object ID, in contrast, adds another object: scans can return
    // both, while NWGetObjectName finds the first.
    if (!state->connection) state->connection.emplace();
    *section = Section::kConnection;
    return true;
  }
  if (SameName(inner, "Fail")) {
    *section = Section::kFail;
    return true;
  }
  constexpr std::string_view kObjectWord = "Object";
  // The length test comes first so that the character after the word exists when it is inspected.
  // "[Object500]" is refused because that character is not a blank.
  if (inner.size() <= kObjectWord.size() ||
      !SameName(inner.substr(0, kObjectWord.size()), kObjectWord) ||
      !IsBlank(inner[kObjectWord.size()])) {
    return false;
  }
  Object object;
  if (!ParseHexField(Trim(inner.substr(kObjectWord.size())), 8, &object.id)) return false;
  // The object is added as soon as its heading is read, because the key lines that follow fill
  // objects.back(). A section without keys still leaves an object with an empty name and type 0.
  state->objects.push_back(std::move(object));
  *section = Section::kObject;
  return true;
}

// Seven decimal bytes, separated by commas.
bool ParseLoginTime(std::string_view value, LoginTime* time) {
  LoginTime t{};
  size_t count = 0;
  for (bool last = false; !last;) {
    // Whether this is the last field must be settled before the split, which leaves value empty
    // both after the last field and after a trailing comma. With "96,2,27,8,5,3," the seventh
    // round therefore reads an empty field and fails instead of ending quietly after six.
    last = value.find(',') == std::string_view::npos;
    std::string_view field = Trim(SplitAt(value, ',', &value));
    uint32_t v = 0;
    // The count is tested before the store, so an eighth field is refused rather than written past
    // the array.
    if (count == t.size() || !ParseDecimal(field, 0xFF, &v)) return false;
    t[count++] = static_cast<uint8_t>(v);
  }
  if (count != t.size()) return false;
  *time = t;
  return true;
}

bool ParseConnectionKey(std::string_view key, std::string_view value, Connection* c) {
  if (SameName(key, "Number")) return ParseDecimal16(value, &c->number);
  if (SameName(key, "Handle")) return ParseDecimal16(value, &c->handle);
  if (SameName(key, "ObjectName")) return ParseName(value, kMaxObjectName, &c->object_name);
  if (SameName(key, "ObjectType")) return ParseDecimal16(value, &c->object_type);
  if (SameName(key, "ObjectID")) return ParseHexField(value, 8, &c->object_id);
  if (SameName(key, "LoginTime")) return ParseLoginTime(value, &c->login_time);
  if (SameName(key, "Network")) return ParseHexField(value, 8, &c->network);
  if (SameName(key, "Node")) return ParseHexField(value, 12, &c->node);
  if (SameName(key, "Socket")) return ParseHexField(value, 4, &c->socket);
  return false;
}

void AppendId(uint32_t id, std::string* bytes) {
  // shift has to be signed, as the loop ends when it reaches -8. The ID 0x12AB appends the bytes
  // 00 00 12 AB.
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes->push_back(static_cast<char>((id >> shift) & 0xFF));
  }
}

// 'NAME,set,ID,ID,...' or 'NAME,item,TEXT'; the value may be missing.
bool ParseProperty(std::string_view value, Property* p) {
  std::string_view rest;
  if (!ParseName(Trim(SplitAt(value, ',', &rest)), kMaxPropertyName, &p->name)) return false;
  if (p->name.empty()) return false;
  std::string_view kind = Trim(SplitAt(rest, ',', &rest));
  // Only the first two commas have been consumed, so an item's text keeps its own: "NOTE,item,a,
  // b" stores "a, b".
  rest = Trim(rest);
  if (SameName(kind, "item")) {
    p->flags = 0;
    p->value = std::string(rest);
    return true;
  }
  if (!SameName(kind, "set")) return false;
  p->flags = kPropertySet;
  // The loop ends when nothing is left, so a set may have no members and a comma after the last ID
  // adds none. An empty field between two commas is refused, because ParseHex takes no empty
  // string.
  while (!rest.empty()) {
    uint32_t id = 0;
    if (!ParseHexField(Trim(SplitAt(rest, ',', &rest)), 8, &id)) return false;
    AppendId(id, &p->value);
  }
  return true;
}

bool ParseObjectKey(std::string_view key, std::string_view value, Object* object) {
  if (SameName(key, "Name")) return ParseName(value, kMaxObjectName, &object->name);
  if (SameName(key, "Type")) return ParseDecimal16(value, &object->type);
  if (SameName(key, "Property")) {
    Property p;
    if (!ParseProperty(value, &p)) return false;
    object->properties.push_back(std::move(p));
    return true;
  }
  return false;
}

// 'NAME=CODE' or 'NAME#N=CODE', CODE hexadecimal.
bool ParseFailKey(std::string_view key, std::string_view value, ClientState* state) {
  std::string_view nth_text;
  std::string_view name = Trim(SplitAt(key, '#', &nth_text));
  FailRule rule;
  size_t i = 0;
  while (i < kCallCount && !SameName(name, kCallNames[i])) ++i;
  if (i == kCallCount) return false;
  rule.call = static_cast<Call>(i);
  // Without '#', nth keeps its default of 0, which stands for every call. That is why an explicit
  // "#0" is refused, and a '#' with no number fails as an empty decimal.
  if (key.find('#') != std::string_view::npos) {
    if (!ParseDecimal(Trim(nth_text), 0xFFFFFFFF, &rule.nth) || rule.nth == 0) return false;
  }
  if (!ParseHexField(value, 4, &rule.code)) return false;
  state->fails.push_back(rule);
  return true;
}

bool ParseKeyLine(std::string_view line, Section section, ClientState* state) {
  // This is tested apart because "Name" and "Name=" look alike after SplitAt, and only the second
  // is a valid line. The split is at the first '=', so a value may contain further ones.
  if (line.find('=') == std::string_view::npos) return false;
  std::string_view value;
  std::string_view key = Trim(SplitAt(line, '=', &value));
  value = Trim(value);
  if (key.empty()) return false;
  // The section value vouches for the storage used here: ParseSectionHead selects kConnection only
  // once the connection exists and kObject only after adding an object. Without that order, the
  // dereference and back() below would have nothing to refer to.
  switch (section) {
    case Section::kConnection:
      return ParseConnectionKey(key, value, &*state->connection);
    case Section::kObject:
      return ParseObjectKey(key, value, &state->objects.back());
    case Section::kFail:
      return ParseFailKey(key, value, state);
    case Section::kNone:
      break;
  }
  return false;
}

// --- Delivery ----------------------------------------------------------------------------------

// The server keeps its numbers most significant byte first; the client delivers them as the
// integer with those bytes in memory, whatever the host's own order.
uint16_t ServerOrder16(uint16_t logical) {
  // Type 1 becomes the bytes 00 01, which a little-endian host reads as 0x0100 and a big-endian
  // host as 0x0001. Copying through memory gives the right result on both without asking for the
  // host's order.
  const uint8_t bytes[2] = {static_cast<uint8_t>(logical >> 8), static_cast<uint8_t>(logical)};
  uint16_t v = 0;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

uint32_t ServerOrder32(uint32_t logical) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(logical >> 24),
                            static_cast<uint8_t>(logical >> 16), static_cast<uint8_t>(logical >> 8),
                            static_cast<uint8_t>(logical)};
  uint32_t v = 0;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// The inverse of ServerOrder16: it turns a type passed in by a caller back into the logical value
// that the state holds.
uint16_t LogicalOrder16(uint16_t delivered) {
  uint8_t bytes[2];
  std::memcpy(bytes, &delivered, sizeof bytes);
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

uint32_t LogicalOrder32(uint32_t delivered) {
  uint8_t bytes[4];
  std::memcpy(bytes, &delivered, sizeof bytes);
  // The bytes are widened before shifting because a byte of 0x80 or more moved up by 24 would not
  // fit a signed int.
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// T is deduced from both arguments, which must agree exactly. This is why callers write uint8_t{0}
// rather than a plain 0, which would be deduced as int and not compile.
template <typename T>
void Put(T* out, T value) {
  if (out != nullptr) *out = value;
}

template <size_t N>
void PutName(std::array<char, N>* out, const std::string& name) {
  if (out == nullptr) return;
  // Clearing first removes leftovers of an earlier, longer name and supplies the terminator. At
  // most N - 1 bytes are copied, so the last one remains zero even when a name is cut.
  out->fill('\0');
  std::memcpy(out->data(), name.data(), name.size() < N ? name.size() : N - 1);
}

// A string_view must not be built from a null pointer, so null is taken as an empty name or
// pattern.
std::string_view Text(const char* s) { return s == nullptr ? std::string_view() : s; }

size_t SegmentCount(const Property& p) {
  // Rounds up: an empty value has 0 segments, 128 bytes have 1, and a set of 33 members (132
  // bytes) has 2.
  return (p.value.size() + kSegmentSize - 1) / kSegmentSize;
}

}  // namespace

const char* CallName(Call call) { return kCallNames[static_cast<size_t>(call)]; }

Property SetProperty(std::string name, const std::vector<uint32_t>& ids) {
  Property p;
  p.name = std::move(name);
  p.flags = kPropertySet;
  for (uint32_t id : ids) AppendId(id, &p.value);
  return p;
}

Property ItemProperty(std::string name, std::string text) {
  Property p;
  p.name = std::move(name);
  p.value = std::move(text);
  return p;
}

int ParseClientState(std::string_view text, ClientState* state) {
  *state = ClientState();
  Section section = Section::kNone;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    std::string_view line = SplitAt(text, '\n', &text);
    // The carriage return goes before comments and blanks are handled, because Trim does not
    // remove it. Left in place, it would make "Number=5" fail as a decimal.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(StripComment(line));
    if (line.empty()) continue;
    bool ok = line.front() == '[' ? ParseSectionHead(line, &section, state)
                                  : ParseKeyLine(line, section, state);
    if (!ok) {
      *state = ClientState();
      return line_number;
    }
  }
  // Set only after the last line was accepted, so no partly read state is ever served. An empty
  // text also succeeds and gives a usable client without a connection.
  state->usable = true;
  return 0;
}

uint32_t StateClient::CallCount(Call call) const { return calls_[static_cast<size_t>(call)]; }

uint16_t StateClient::Enter(Call call) {
  // The count rises before anything can fail, so CallCount includes failed calls and nth counts
  // them too.
  uint32_t n = ++calls_[static_cast<size_t>(call)];
  if (!state.usable) return kNoClient;
  // Two passes make the order of the rules irrelevant. With an every-call rule of 0x8801 listed
  // before a rule of 0x8800 for call 2, the first three calls return 0x8801, 0x8800 and 0x8801.
  for (const FailRule& rule : state.fails) {
    if (rule.call == call && rule.nth == n) return rule.code;
  }
  for (const FailRule& rule : state.fails) {
    if (rule.call == call && rule.nth == 0) return rule.code;
  }
  return 0;
}

uint16_t StateClient::CheckConnection(uint16_t handle, const uint16_t* number) const {
  // A zero result also promises that the connection exists, and the calls dereference it on that
  // basis. This test must therefore stay ahead of the comparisons and of any such use.
  if (!state.connection) return kNoDefaultConnection;
  if (handle != state.connection->handle) return kInvalidConnection;
  if (number != nullptr && *number != state.connection->number) return kInvalidConnection;
  return 0;
}

const Object* StateClient::FindObject(const char* name, uint16_t server_type) const {
  // The type arrives as the calls deliver it, so a caller can pass on what a scan returned without
  // converting it. Of several objects with the same name and type, the first is found.
  uint16_t type = LogicalOrder16(server_type);
  for (const Object& object : state.objects) {
    if (object.type == type && SameName(object.name, Text(name))) return &object;
  }
  return nullptr;
}

uint16_t StateClient::NWCallsInit() { return Enter(Call::NWCallsInit); }

uint16_t StateClient::NWGetDefaultConnectionID(uint16_t* handle) {
  if (uint16_t code = Enter(Call::NWGetDefaultConnectionID)) return code;
  if (!state.connection) return kNoDefaultConnection;
  Put(handle, state.connection->handle);
  return 0;
}

uint16_t StateClient::NWGetConnectionNumber(uint16_t handle, uint16_t* number) {
  if (uint16_t code = Enter(Call::NWGetConnectionNumber)) return code;
  if (uint16_t code = CheckConnection(handle, nullptr)) return code;
  Put(number, state.connection->number);
  return 0;
}

uint16_t StateClient::NWGetConnectionInformation(uint16_t handle, uint16_t number, ObjectName* name,
                                                 uint16_t* type, uint32_t* id, LoginTime* time) {
  if (uint16_t code = Enter(Call::NWGetConnectionInformation)) return code;
  if (uint16_t code = CheckConnection(handle, &number)) return code;
  const Connection& c = *state.connection;
  PutName(name, c.object_name);
  Put(type, ServerOrder16(c.object_type));
  Put(id, ServerOrder32(c.object_id));
  Put(time, c.login_time);
  return 0;
}

uint16_t StateClient::NWGetObjectName(uint16_t handle, uint32_t id, ObjectName* name,
                                      uint16_t* type) {
  if (uint16_t code = Enter(Call::NWGetObjectName)) return code;
  if (uint16_t code = CheckConnection(handle, nullptr)) return code;
  uint32_t logical = LogicalOrder32(id);
  for (const Object& object : state.objects) {
    if (object.id != logical) continue;
    PutName(name, object.name);
    Put(type, ServerOrder16(object.type));
    return 0;
  }
  return kNoSuchObject;
}

uint16_t StateClient::NWReadPropertyValue(uint16_t handle, const char* object_name,
                                          uint16_t object_type, const char* property_name,
                                          uint8_t segment, Segment* data, uint8_t* more,
                                          uint8_t* flags) {
  if (uint16_t code = Enter(Call::NWReadPropertyValue)) return code;
  if (uint16_t code = CheckConnection(handle, nullptr)) return code;
  const Object* object = FindObject(object_name, object_type);
  if (object == nullptr) return kNoSuchObject;
  for (const Property& p : object->properties) {
    if (!SameName(p.name, Text(property_name))) continue;
    size_t count = SegmentCount(p);
    // Segments count from 1. A property without a value has none, so even segment 1 gets this
    // code, and the check also keeps the start offset below within the value.
    if (segment == 0 || segment > count) return kNoSuchSegment;
    if (data != nullptr) {
      data->fill(0);
      // For a value of 132 bytes, segment 2 starts at 128 and receives 4 bytes; the other 124 stay
      // zero from the fill above.
      size_t from = (segment - 1u) * kSegmentSize;
      p.value.copy(reinterpret_cast<char*>(data->data()), kSegmentSize, from);
    }
    Put(more, segment < count ? kFlagOn : uint8_t{0});
    Put(flags, p.flags);
    return 0;
  }
  return kNoSuchProperty;
}

uint16_t StateClient::NWGetInternetAddress(uint16_t handle, uint16_t number,
                                           InternetAddress* address) {
  if (uint16_t code = Enter(Call::NWGetInternetAddress)) return code;
  if (uint16_t code = CheckConnection(handle, &number)) return code;
  // A null address is accepted only after the checks, so the call still reports a wrong handle or
  // number.
  if (address == nullptr) return 0;
  const Connection& c = *state.connection;
  // Network (4 bytes), node (6), socket (2), each most significant byte first.
  for (size_t i = 0; i < 4; ++i) (*address)[i] = static_cast<uint8_t>(c.network >> (24 - 8 * i));
  // The shifts run from 40 down to 0, so only the low 48 bits of the node are delivered:
  // 0x1B123456 gives 00 00 1B 12 34 56.
  for (size_t i = 0; i < 6; ++i) (*address)[4 + i] = static_cast<uint8_t>(c.node >> (40 - 8 * i));
  (*address)[10] = static_cast<uint8_t>(c.socket >> 8);
  (*address)[11] = static_cast<uint8_t>(c.socket);
  return 0;
}

uint16_t StateClient::NWScanObject(uint16_t handle, const char* search_name, uint16_t search_type,
                                   uint32_t* sequence, ObjectName* name, uint16_t* type,
                                   uint8_t* has_properties, uint8_t* flags, uint8_t* security) {
  if (uint16_t code = Enter(Call::NWScanObject)) return code;
  if (uint16_t code = CheckConnection(handle, nullptr)) return code;
  if (sequence == nullptr) return kNoSuchObject;
  uint16_t wanted = LogicalOrder16(search_type);
  // The sequence starts at 0xFFFFFFFF, so the first scan looks from position 0.
  for (size_t i = static_cast<uint32_t>(*sequence + 1); i < state.objects.size(); ++i) {
    const Object& object = state.objects[i];
    // The sequence moves only on a hit. With objects of types 2, 1 and 2, a scan for "*" and type
    // 2 returns positions 0 and 2, then fails and leaves 2 in place, so scanning again fails the
    // same way. Adding or removing objects between scans shifts these positions.
    if (object.type != wanted || !MatchesPattern(Text(search_name), object.name)) continue;
    *sequence = static_cast<uint32_t>(i);
    PutName(name, object.name);
    Put(type, ServerOrder16(object.type));
    Put(has_properties, object.properties.empty() ? uint8_t{0} : kFlagOn);
    Put(flags, uint8_t{0});
    Put(security, uint8_t{0});
    return 0;
  }
  return kNoSuchObject;
}

uint16_t StateClient::NWScanProperty(uint16_t handle, const char* object_name, uint16_t object_type,
                                     const char* search_property, uint32_t* sequence,
                                     PropertyName* name, uint8_t* flags, uint8_t* security,
                                     uint8_t* has_value, uint8_t* more) {
  if (uint16_t code = Enter(Call::NWScanProperty)) return code;
  if (uint16_t code = CheckConnection(handle, nullptr)) return code;
  const Object* object = FindObject(object_name, object_type);
  if (object == nullptr) return kNoSuchObject;
  if (sequence == nullptr) return kNoSuchProperty;
  const std::vector<Property>& props = object->properties;
  for (size_t i = static_cast<uint32_t>(*sequence + 1); i < props.size(); ++i) {
    if (!MatchesPattern(Text(search_property), props[i].name)) continue;
    // Looks ahead with the same pattern, so more is set only if another scan would find something.
    // For "G*", a following property named "X" does not count.
    bool later = false;
    for (size_t j = i + 1; j < props.size() && !later; ++j) {
      later = MatchesPattern(Text(search_property), props[j].name);
    }
    *sequence = static_cast<uint32_t>(i);
    PutName(name, props[i].name);
    Put(flags, props[i].flags);
    Put(security, uint8_t{0});
    // Agrees with NWReadPropertyValue, which has no segment to return for an empty value.
    Put(has_value, props[i].value.empty() ? uint8_t{0} : kFlagOn);
    Put(more, later ? kFlagOn : uint8_t{0});
    return 0;
  }
  return kNoSuchProperty;
}

StateFileClient::StateFileClient() : StateFileClient(std::getenv("NWCLIENT_STATE")) {}

StateFileClient::StateFileClient(const char* path) {
  if (path == nullptr || *path == '\0') return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  // istream::read turns a read error (a directory, an I/O fault) into badbit.
  std::string text;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    // Larger than any client's state: a device or a sparse file is not read to its end.
    if (text.size() > kMaxStateFileBytes) return;
  }
  if (in.bad()) return;
  // A file that does not parse leaves the state unusable, as no file does.
  (void)ParseClientState(text, &state);
}

}  // namespace netware
