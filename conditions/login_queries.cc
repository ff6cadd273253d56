#include "conditions/login_queries.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace kovra {

namespace {

constexpr const char* kInfoFailed = "GET_INFO_FAILED";
constexpr const char* kInetFailed = "GET_INET_FAILED";

// The text of a NUL-terminated buffer, never reading past its end.
template <size_t N, typename T>
std::string BufferText(const std::array<T, N>& buffer) {
  const char* p = reinterpret_cast<const char*>(buffer.data());
  size_t n = 0;
  while (n < N && p[n] != '\0') ++n;
  return std::string(p, n);
}

// The characters [first, first + count) of value formatted with "%#06X" or "%#04X".
// "%#06X" gives "0X12AB", "0X00AB" and, as '#' adds no prefix to a zero, "000000": the four
// characters after the first two are always the word's four digits. "%#04X" of 0x0800 gives
// "0X800", so its two characters are the first two digits of the word without leading zeros.
std::string FormattedPart(unsigned value, bool wide, size_t first, size_t count) {
  char buf[16];
  const int n = wide ? std::snprintf(buf, sizeof buf, "%#06X", value)
                     : std::snprintf(buf, sizeof buf, "%#04X", value);
  const std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return first < text.size() ? text.substr(first, count) : std::string();
}

// Eight hex digits of two words, high word first, without their leading zeros ("" for 0).
std::string HexWithoutLeadingZeros(unsigned high, unsigned low) {
  const std::string digits = FormattedPart(high, true, 2, 4) + FormattedPart(low, true, 2, 4);
  const size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string() : digits.substr(first);
}

// Refreshes the connection and reads the internet address: network (4 bytes), node (6), socket
// (2). Returns the failure word, or "" with *address filled.
std::string ReadInternetAddress(const Options& opt, LogSink& log, netware::Client& client,
                                netware::InternetAddress* address) {
  NWConnInfo info;
  if (RefreshNWConnInfo(opt, log, client, &info) != 0) return kInfoFailed;
  *address = {};
  if (client.NWGetInternetAddress(info.connection_handle, info.connection_number, address) != 0) {
    log.LogLabeled(opt.Verbose, 9, "GetInternetAddr failed", "");
    return kInetFailed;
  }
  return std::string();
}

}  // namespace

int16_t RefreshNWConnInfo(const Options& opt, LogSink& log, netware::Client& client,
                          NWConnInfo* info) {
  if (client.NWCallsInit() != 0) {
    log.LogLabeled(opt.Verbose, 1, "NWCallsInit: failed ", "");
    return -1;
  }
  if (client.NWGetDefaultConnectionID(&info->connection_handle) != 0) {
    log.LogLabeled(opt.Verbose, 1, "NWGetDefaultConnectionID: failed", "");
    return -1;
  }
  const uint16_t code =
      client.NWGetConnectionNumber(info->connection_handle, &info->connection_number);
  if (code != 0) {
    char label[64];
    std::snprintf(label, sizeof label, "NWGetConnectionNumber: failed %04x", code);
    log.LogLabeled(opt.Verbose, 1, label, "");
    return -1;
  }
  if (client.NWGetConnectionInformation(info->connection_handle, info->connection_number,
                                        &info->object_name, &info->object_type, &info->object_id,
                                        &info->login_time) != 0) {
    log.LogLabeled(opt.Verbose, 1, "NWGetConnectionInformation: failed", "");
    return -1;
  }
  return 0;
}

std::string GetNWLoginName(const Options& opt, LogSink& log, netware::Client& client) {
  NWConnInfo info;
  if (RefreshNWConnInfo(opt, log, client, &info) != 0) return kInfoFailed;
  const std::string name = BufferText(info.object_name);
  log.LogLabeled(opt.Verbose, 9, "Login name: ", name);
  return name;
}

std::string GetNWFullName(const Options& opt, LogSink& log, netware::Client& client) {
  NWConnInfo info;
  if (RefreshNWConnInfo(opt, log, client, &info) != 0) return kInfoFailed;
  netware::ObjectName name{};
  uint16_t type = 0;
  if (client.NWGetObjectName(info.connection_handle, info.object_id, &name, &type) != 0) {
    log.LogLabeled(opt.Verbose, 3, "NWGetObjectName failed", BufferText(name));
    return "Get_Object_Name failed";
  }
  // The client reads a NUL-terminated name: the last byte of the buffer is always its end.
  name.back() = '\0';
  netware::Segment segment{};
  uint8_t more = 0;
  uint8_t flags = 0;
  if (client.NWReadPropertyValue(info.connection_handle, name.data(), type, "IDENTIFICATION", 1,
                                 &segment, &more, &flags) != 0) {
    log.LogLabeled(opt.Verbose, 3, "NWReadProperty failed", BufferText(name));
    return "Read_Property failed";
  }
  const std::string full_name = BufferText(segment);
  log.LogLabeled(opt.Verbose, 9, "Full name: ", full_name);
  return full_name;
}

std::string GetNWLoginTime(const Options& opt, LogSink& log, netware::Client& client) {
  NWConnInfo info;
  if (RefreshNWConnInfo(opt, log, client, &info) != 0) return kInfoFailed;
  const netware::LoginTime& t = info.login_time;  // the day of week, t[6], is not shown
  char text[64];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d - %02d:%02d:%02d", t[0], t[1], t[2], t[3], t[4],
                t[5]);
  return text;
}

std::string GetNWConnection(const Options& opt, LogSink& log, netware::Client& client) {
  NWConnInfo info;
  if (RefreshNWConnInfo(opt, log, client, &info) != 0) return kInfoFailed;
  return std::to_string(info.connection_number);
}

std::string GetNWObjID(const Options& opt, LogSink& log, netware::Client& client) {
  NWConnInfo info;
  if (RefreshNWConnInfo(opt, log, client, &info) != 0) return kInfoFailed;
  // The ID comes in the server's order: its first byte in memory is the most significant.
  uint8_t bytes[4];
  std::memcpy(bytes, &info.object_id, sizeof bytes);
  const uint32_t id =
      uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
  return HexWithoutLeadingZeros(id >> 16, id & 0xFFFFu);
}

std::string GetNWInetAddr(const Options& opt, LogSink& log, netware::Client& client) {
  netware::InternetAddress a;
  const std::string failure = ReadInternetAddress(opt, log, client, &a);
  if (!failure.empty()) return failure;
  return HexWithoutLeadingZeros(a[0] * 256u + a[1], a[2] * 256u + a[3]);
}

std::string GetNWNicAddr(const Options& opt, LogSink& log, netware::Client& client) {
  netware::InternetAddress a;
  const std::string failure = ReadInternetAddress(opt, log, client, &a);
  if (!failure.empty()) return failure;
  const uint8_t* d = a.data() + 4;  // the node address follows the network number
  // Two characters from the first word and four from each of the others: when d[0] is not 0
  // the first two are the first two digits of that word, so the ten characters are not the six
  // bytes in hex (08 00 09 ... gives "8009..."); this is the address format the variable keeps.
  return FormattedPart(d[0] * 256u + d[1], false, 2, 2) +
         FormattedPart(d[2] * 256u + d[3], true, 2, 4) +
         FormattedPart(d[4] * 256u + d[5], true, 2, 4);
}

}  // namespace kovra
