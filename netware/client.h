// netware/client.h -- the calls both programs make to the NetWare client.
//
// One virtual per client call, each returning the call's 16-bit completion code (0 = success).
// Callers test only zero and non-zero. Buffers have the sizes the client fills: object names 48
// bytes (NUL-terminated, at most 47 characters), property names 16 bytes, property segments 128
// bytes, internet addresses 12 bytes. Numbers that the server keeps in its own byte order (object
// IDs, object types, the internet address) are delivered in that order, as the real client does;
// NWLongSwap and NWWordSwap turn them around.
//
// Implementations: StateFileClient (the stand-in that reads NWCLIENT_STATE) and FakeClient (tests).
// This header knows nothing of kovra16: no LogSink, no Options.
#ifndef KOVRA_NETWARE_CLIENT_H_
#define KOVRA_NETWARE_CLIENT_H_

#include <array>
#include <cstdint>

namespace netware {

using ObjectName = std::array<char, 48>;          // NUL-terminated
using PropertyName = std::array<char, 16>;        // NUL-terminated
using Segment = std::array<uint8_t, 128>;         // one property value segment
using InternetAddress = std::array<uint8_t, 12>;  // network (4), node (6), socket (2)
using LoginTime = std::array<uint8_t, 7>;         // year, month, day, hour, minute, second, weekday

// Property flag bit that marks a set of object IDs (else an item).
inline constexpr uint8_t kPropertySet = 0x02;
// Bindery object type of a group, in logical order.
inline constexpr uint16_t kGroupObjectType = 2;

class Client {
 public:
  virtual ~Client() = default;

  virtual uint16_t NWCallsInit() = 0;
  virtual uint16_t NWGetDefaultConnectionID(uint16_t* handle) = 0;
  virtual uint16_t NWGetConnectionNumber(uint16_t handle, uint16_t* number) = 0;
  virtual uint16_t NWGetConnectionInformation(uint16_t handle, uint16_t number, ObjectName* name,
                                              uint16_t* type, uint32_t* id, LoginTime* time) = 0;
  // id as delivered by NWGetConnectionInformation or a GROUP_MEMBERS set.
  virtual uint16_t NWGetObjectName(uint16_t handle, uint32_t id, ObjectName* name,
                                   uint16_t* type) = 0;
  // segment counts from 1. *more is non-zero when further segments follow.
  virtual uint16_t NWReadPropertyValue(uint16_t handle, const char* object_name,
                                       uint16_t object_type, const char* property_name,
                                       uint8_t segment, Segment* data, uint8_t* more,
                                       uint8_t* flags) = 0;
  virtual uint16_t NWGetInternetAddress(uint16_t handle, uint16_t number,
                                        InternetAddress* address) = 0;
  // Bindery object scan: *sequence starts at 0xFFFFFFFF; each call returns the next object whose
  // name matches search_name and whose type is search_type (server order); non-zero when none
  // is left.
  virtual uint16_t NWScanObject(uint16_t handle, const char* search_name, uint16_t search_type,
                                uint32_t* sequence, ObjectName* name, uint16_t* type,
                                uint8_t* has_properties, uint8_t* flags, uint8_t* security) = 0;
  // Property scan of one object: *sequence starts at 0xFFFFFFFF; non-zero when none is left.
  virtual uint16_t NWScanProperty(uint16_t handle, const char* object_name, uint16_t object_type,
                                  const char* search_property, uint32_t* sequence,
                                  PropertyName* name, uint8_t* flags, uint8_t* security,
                                  uint8_t* has_value, uint8_t* more) = 0;
};

// Byte-order swaps; they never fail.
constexpr uint32_t NWLongSwap(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
constexpr uint16_t NWWordSwap(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

}  // namespace netware

#endif  // KOVRA_NETWARE_CLIENT_H_
