// tandorf/membership.cc -- the group membership test against the NetWare client.
#include "tandorf/membership.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tandorf {
namespace {

constexpr const char* kGroupMembers = "GROUP_MEMBERS";
constexpr size_t kMaxName = sizeof(netware::ObjectName) - 1;  // 47: the bindery's name limit
constexpr size_t kIdsPerSegment = sizeof(netware::Segment) / sizeof(uint32_t);
// Segment numbers are 8 bits, from 1.
constexpr unsigned kLastSegment = 255;

// The name up to its NUL, never past the buffer even when the client left no NUL in it.
std::string_view NameOf(const netware::ObjectName& name) {
  size_t n = 0;
  while (n < name.size() && name[n] != '\0') ++n;
  return std::string_view(name.data(), n);
}

// Writes the 128 bytes as "%02x " each, with "\n\t\t" after every 16.
void DumpSegment(const netware::Segment& data, Console& console) {
  char hex[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%02x ", data[i]);
    console.Out(hex);
    if (i % 16 == 15) console.Out("\n\t\t");
  }
}

// True when one of the set's non-zero IDs names the user. An ID whose name cannot be read is
// passed over.
bool SegmentNamesUser(netware::Client& client, uint16_t handle, const netware::Segment& data,
                      std::string_view login_name) {
  for (size_t i = 0; i < kIdsPerSegment; ++i) {
    // IDs stay in the server's byte order: the look-up takes them as the set holds them.
    uint32_t id = 0;
    std::memcpy(&id, data.data() + i * sizeof id, sizeof id);
    if (id == 0) continue;  // an empty entry
    netware::ObjectName member{};
    uint16_t member_type = 0;
    if (client.NWGetObjectName(handle, id, &member, &member_type) != 0) continue;
    if (NameOf(member) == login_name) return true;  // byte for byte, case counted
  }
  return false;
}

// Reads the property's segments from 1 on while the client says more follow. A segment that
// cannot be read ends the property. A member ID without a readable name does not: the entries
// after it, in this segment and the next, still count.
bool PropertyNamesUser(netware::Client& client, uint16_t handle, const netware::ObjectName& group,
                       uint16_t group_type, const netware::PropertyName& property,
                       std::string_view login_name, Console& console) {
  for (unsigned segment = 1; segment <= kLastSegment; ++segment) {
    netware::Segment data{};
    uint8_t more = 0, flags = 0;
    if (client.NWReadPropertyValue(handle, group.data(), group_type, property.data(),
                                   static_cast<uint8_t>(segment), &data, &more, &flags) != 0) {
      return false;
    }
    if (flags & netware::kPropertySet) {
      if (SegmentNamesUser(client, handle, data, login_name)) return true;
    } else {
      DumpSegment(data, console);  // not a set of IDs: show what the group holds instead
    }
    if (more == 0) return false;
  }
  return false;
}

// Scans the group's GROUP_MEMBERS properties; true when one of them names the user.
bool GroupNamesUser(netware::Client& client, uint16_t handle, const netware::ObjectName& group,
                    uint16_t group_type, std::string_view login_name, Console& console) {
  uint32_t sequence = 0xFFFFFFFF;
  netware::PropertyName property{};
  uint8_t flags = 0, security = 0, has_value = 0, more = 0;
  while (client.NWScanProperty(handle, group.data(), group_type, kGroupMembers, &sequence,
                               &property, &flags, &security, &has_value, &more) == 0) {
    if (has_value == 0) continue;
    if (PropertyNamesUser(client, handle, group, group_type, property, login_name, console)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void StdioConsole::Out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void StdioConsole::Err(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

bool GetLoginName(netware::Client& client, Console& console, netware::ObjectName* login_name) {
  if (client.NWCallsInit() != 0) {
    console.Err("NW calls init fails\n");
    return false;
  }
  uint16_t handle = 0;
  if (client.NWGetDefaultConnectionID(&handle) != 0) {
    console.Err("Can't get default connection\n");
    return false;
  }
  uint16_t number = 0;
  if (client.NWGetConnectionNumber(handle, &number) != 0) {
    console.Err("Can't get connection number\n");
    return false;
  }
  uint16_t type = 0;
  uint32_t id = 0;
  netware::LoginTime time{};
  login_name->fill('\0');
  if (client.NWGetConnectionInformation(handle, number, login_name, &type, &id, &time) != 0) {
    console.Err("Can't get connection information\n");
    return false;
  }
  return true;
}

int IsGroupMember(netware::Client& client, Console& console, const netware::ObjectName& login_name,
                  std::string_view group) {
  // The group name goes to the client in a 48-byte buffer. A longer name cannot name a bindery
  // object, so no such group holds the user.
  if (group.size() > kMaxName) {
    console.Err("Group name too long: more than 47 characters\n");
    return kNotMember;
  }
  netware::ObjectName group_name{};
  for (size_t i = 0; i < group.size(); ++i) {
    char c = group[i];
    group_name[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  // The client takes the type in the server's byte order.
  const uint16_t group_type = netware::NWWordSwap(netware::kGroupObjectType);

  if (client.NWCallsInit() != 0) {
    console.Err("NW calls init failed\n");
    return kCannotTell;
  }
  uint16_t handle = 0;
  if (client.NWGetDefaultConnectionID(&handle) != 0) {
    console.Err("Can't get default connection number\n");
    return kCannotTell;
  }

  const std::string_view login = NameOf(login_name);
  uint32_t sequence = 0xFFFFFFFF;
  netware::ObjectName found{};
  uint16_t found_type = 0;
  uint8_t has_properties = 0, flags = 0, security = 0;
  while (client.NWScanObject(handle, group_name.data(), group_type, &sequence, &found, &found_type,
                             &has_properties, &flags, &security) == 0) {
    if (found_type != group_type || has_properties == 0) continue;
    if (GroupNamesUser(client, handle, found, group_type, login, console)) return kMember;
  }
  return kNotMember;
}

int CheckMembership(netware::Client& client, std::string_view group, Console& console) {
  netware::ObjectName login_name{};
  if (!GetLoginName(client, console, &login_name)) return kCannotTell;
  return IsGroupMember(client, console, login_name, group);
}

}  // namespace tandorf
