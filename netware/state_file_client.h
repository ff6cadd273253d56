// netware/state_file_client.h -- the stand-in NetWare client.
//
// There is no NetWare client on this host, so the client's state (its connection, the bindery
// objects with their properties, and completion codes to return instead of 0) is read from a
// text file named by the environment variable NWCLIENT_STATE:
//
//   [Connection]
//   Number=5                    ; decimal: connection number
//   Handle=1                    ; decimal: connection handle
//   ObjectName=GUEST            ; at most 47 characters
//   ObjectType=1                ; decimal, logical (a user is 1, a group 2)
//   ObjectID=000012AB           ; hexadecimal, up to 8 digits, most significant first
//   LoginTime=96,2,27,8,5,3,2   ; seven decimal bytes: year, month, day, h, m, s, weekday
//   Network=0A1B2C3D            ; hexadecimal, up to 8 digits
//   Node=00001B123456           ; hexadecimal, up to 12 digits
//   Socket=4000                 ; hexadecimal, up to 4 digits
//   [Object 00000500]           ; one section per bindery object, by its ID (hexadecimal)
//   Name=ADMINS
//   Type=2
//   Property=GROUP_MEMBERS,set,000012AB,00000001
//   Property=IDENTIFICATION,item,Guest User
//   [Fail]
//   NWGetConnectionNumber=8801  ; every call of that name returns 0x8801
//   NWCallsInit#2=8800          ; only the second call of that name
//
// Rules of the file: a line that begins with ';', and the text from a blank followed by ';' to the
// end of a line, are comments; blanks (space, tab) around section names, keys and values are
// dropped; LF and CR LF both end a line. Section names, keys, call names and the kinds 'set' and
// 'item' are matched without regard to ASCII case. Hexadecimal fields may be shorter than their
// width: they are left-padded with zeros. A file that has no [Connection] has no default
// connection. Anything else (an unknown section or key, a number that does not fit its field, a
// line without '=') makes the whole file unreadable, so that a mistyped test state is noticed.
//
// Property lines: name (at most 15 characters), kind, value. A set's value is its member IDs,
// stored 4 bytes each, most significant first, 32 to a 128-byte segment; an item's value is its
// text, stored in 128-byte segments. Nothing (or only blanks) after the kind: no value.
#ifndef KOVRA_NETWARE_STATE_FILE_CLIENT_H_
#define KOVRA_NETWARE_STATE_FILE_CLIENT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netware/client.h"

namespace netware {

// The calls of Client, named as [Fail] lines name them.
enum class Call : uint8_t {
  NWCallsInit = 0,
  NWGetDefaultConnectionID,
  NWGetConnectionNumber,
  NWGetConnectionInformation,
  NWGetObjectName,
  NWReadPropertyValue,
  NWGetInternetAddress,
  NWScanObject,
  NWScanProperty,
};
inline constexpr size_t kCallCount = 9;

// The function name of a call ("NWScanObject").
[[nodiscard]] const char* CallName(Call call);

// Completion codes of the stand-in. Callers test only zero and non-zero; the values are fixed so
// that tests and messages that print a code are repeatable.
inline constexpr uint16_t kNoClient = 0x88FF;             // no state, or one that did not parse
inline constexpr uint16_t kNoDefaultConnection = 0x880F;  // the state has no [Connection]
inline constexpr uint16_t kInvalidConnection = 0x8801;    // not the connection's handle or number
inline constexpr uint16_t kNoSuchSegment = 0x89EC;        // no value, or past its last segment
inline constexpr uint16_t kNoSuchProperty = 0x89FB;       // also: a property scan with none left
inline constexpr uint16_t kNoSuchObject = 0x89FC;         // also: an object scan with none left

// The default connection. Numbers are kept in their logical value; the calls deliver types, IDs
// and addresses in the server's byte order.
struct Connection {
  uint16_t number = 0;
  uint16_t handle = 0;
  std::string object_name;  // at most 47 characters
  uint16_t object_type = 0;
  uint32_t object_id = 0;
  LoginTime login_time{};
  uint32_t network = 0;
  uint64_t node = 0;  // the low 48 bits
  uint16_t socket = 0;
};

struct Property {
  std::string name;   // at most 15 characters
  uint8_t flags = 0;  // kPropertySet for a set, 0 for an item
  std::string value;  // the bytes of all its segments, without the padding; empty: no value
};

// A set property; each ID (logical) is stored as 4 bytes, most significant first.
[[nodiscard]] Property SetProperty(std::string name, const std::vector<uint32_t>& ids);
// An item property holding text.
[[nodiscard]] Property ItemProperty(std::string name, std::string text);

struct Object {
  uint32_t id = 0;                   // logical
  std::string name;                  // at most 47 characters
  uint16_t type = 0;                 // logical
  std::vector<Property> properties;  // of two with the same name, reads find the first
};

// The call returns code instead of doing its work: every call of that name when nth is 0, else
// only its nth call in the run (from 1). An nth rule comes before an every-call rule.
struct FailRule {
  Call call = Call::NWCallsInit;
  uint32_t nth = 0;
  uint16_t code = 0;
};

struct ClientState {
  bool usable = false;  // false: every call fails with kNoClient
  std::optional<Connection> connection;
  std::vector<Object> objects;  // in scan order
  std::vector<FailRule> fails;
};

// Parses the text of a state file into *state, which it resets first. Returns 0 on success (the
// state is then usable), else the number (from 1) of the first line it cannot take; *state is then
// empty and unusable.
[[nodiscard]] int ParseClientState(std::string_view text, ClientState* state);

// Serves the calls of Client from a ClientState. Outputs passed as null pointers are not written.
// Names are matched without regard to ASCII case; a search name of a scan takes '*' as any run of
// characters ('?' is an ordinary character). A scan's sequence is the position (from 0) of the
// last object or property it returned; the next scan looks after it.
class StateClient : public Client {
 public:
  ClientState state;

  // How often the call has been made so far.
  [[nodiscard]] uint32_t CallCount(Call call) const;

  uint16_t NWCallsInit() override;
  uint16_t NWGetDefaultConnectionID(uint16_t* handle) override;
  uint16_t NWGetConnectionNumber(uint16_t handle, uint16_t* number) override;
  uint16_t NWGetConnectionInformation(uint16_t handle, uint16_t number, ObjectName* name,
                                      uint16_t* type, uint32_t* id, LoginTime* time) override;
  uint16_t NWGetObjectName(uint16_t handle, uint32_t id, ObjectName* name, uint16_t* type) override;
  uint16_t NWReadPropertyValue(uint16_t handle, const char* object_name, uint16_t object_type,
                               const char* property_name, uint8_t segment, Segment* data,
                               uint8_t* more, uint8_t* flags) override;
  uint16_t NWGetInternetAddress(uint16_t handle, uint16_t number,
                                InternetAddress* address) override;
  uint16_t NWScanObject(uint16_t handle, const char* search_name, uint16_t search_type,
                        uint32_t* sequence, ObjectName* name, uint16_t* type,
                        uint8_t* has_properties, uint8_t* flags, uint8_t* security) override;
  uint16_t NWScanProperty(uint16_t handle, const char* object_name, uint16_t object_type,
                          const char* search_property, uint32_t* sequence, PropertyName* name,
                          uint8_t* flags, uint8_t* security, uint8_t* has_value,
                          uint8_t* more) override;

 private:
  // Counts the call and returns the code it must fail with, or 0.
  uint16_t Enter(Call call);
  // 0 when handle (and, when given, number) are those of the default connection.
  uint16_t CheckConnection(uint16_t handle, const uint16_t* number) const;
  const Object* FindObject(const char* name, uint16_t server_type) const;

  std::array<uint32_t, kCallCount> calls_{};
};

// The stand-in itself: the state comes from a file, read once when the client is made. Without
// the file (no name, cannot be read, does not parse) the client is absent: NWCallsInit fails.
class StateFileClient : public StateClient {
 public:
  // Reads the file named by NWCLIENT_STATE.
  StateFileClient();
  // Reads the file at path; a null path means no file.
  explicit StateFileClient(const char* path);
};

}  // namespace netware

#endif  // KOVRA_NETWARE_STATE_FILE_CLIENT_H_
