// conditions/login_queries.h -- the NetWare login of the user, as texts.
//
// Each Get* operation answers one _NW_ system variable. It asks the client afresh every time
// (RefreshNWConnInfo, then whatever the value needs); nothing is cached between calls. A failed
// query gives a fixed failure word instead of a value and never stops the run:
//   "GET_INFO_FAILED"  the connection could not be described (the refresh logged why, level 1)
//   "GET_INET_FAILED"  no internet address (node and network number)
//   "Get_Object_Name failed", "Read_Property failed"  the full name could not be read
#ifndef KOVRA_CONDITIONS_LOGIN_QUERIES_H_
#define KOVRA_CONDITIONS_LOGIN_QUERIES_H_

#include <cstdint>
#include <string>

#include "base/log_sink.h"
#include "base/options.h"
#include "netware/client.h"

namespace kovra {

// The default connection, as the client describes it.
struct NWConnInfo {
  uint16_t connection_number = 0;
  uint16_t connection_handle = 0;
  netware::ObjectName object_name{};  // NUL-terminated: the login name
  uint16_t object_type = 0;           // server byte order
  uint32_t object_id = 0;             // as delivered: server byte order
  netware::LoginTime login_time{};    // year, month, day, hour, minute, second, weekday
};

// Fills *info from the client: init, default connection, connection number, connection
// information. Returns 0, or -1 after the failed call's message at level 1 ("NWCallsInit: failed ",
// "NWGetDefaultConnectionID: failed", "NWGetConnectionNumber: failed <code as %04x>",
// "NWGetConnectionInformation: failed"); *info may then be partly filled.
int16_t RefreshNWConnInfo(const Options& opt, LogSink& log, netware::Client& client,
                          NWConnInfo* info);

// _NW_LOGINNAME: the object name of the login.
std::string GetNWLoginName(const Options& opt, LogSink& log, netware::Client& client);
// _NW_FULLNAME: the first segment of the login object's IDENTIFICATION property, up to its
// first NUL (all 128 bytes when it has none).
std::string GetNWFullName(const Options& opt, LogSink& log, netware::Client& client);
// _NW_LOGINTIME: "yy/mm/dd - hh:mm:ss", e.g. "96/02/27 - 08:05:03".
std::string GetNWLoginTime(const Options& opt, LogSink& log, netware::Client& client);
// _NW_CONNECTION: the connection number in decimal.
std::string GetNWConnection(const Options& opt, LogSink& log, netware::Client& client);
// _NW_OBJID: the object ID in upper-case hex without leading zeros ("" for 0).
//   ID bytes 00 00 12 AB give "12AB"
std::string GetNWObjID(const Options& opt, LogSink& log, netware::Client& client);
// _NW_NICADDR: ten hex characters from the six node bytes (see the .cc for which).
//   00 00 1B 12 34 56 gives "001B123456"; 08 00 09 12 34 56 gives "8009123456"
std::string GetNWNicAddr(const Options& opt, LogSink& log, netware::Client& client);
// _NW_INETADDR: the network number in upper-case hex without leading zeros ("" for 0).
//   0A 1B 2C 3D gives "A1B2C3D"
std::string GetNWInetAddr(const Options& opt, LogSink& log, netware::Client& client);

}  // namespace kovra

#endif  // KOVRA_CONDITIONS_LOGIN_QUERIES_H_
