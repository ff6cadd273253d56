// netware/fake_client.h -- a NetWare client for unit tests, set up in code instead of a file.
//
// It serves the calls exactly as the stand-in does (same scans, segments, byte order and failure
// rules), so a test and an end-to-end run see the same client. Set the public `state`:
//
//   netware::FakeClient client;
//   client.state.connection = netware::Connection{5, 1, "GUEST", 1, 0x12AB};
//   client.state.objects.push_back({0x500, "ADMINS", 2, {netware::SetProperty("GROUP_MEMBERS",
//                                                                             {0x12AB})}});
//   client.state.fails.push_back({netware::Call::NWCallsInit, 2, 0x8800});  // second call fails
//   client.state.usable = false;  // no client at all
//
// CallCount() tells how often a call was made.
#ifndef KOVRA_NETWARE_FAKE_CLIENT_H_
#define KOVRA_NETWARE_FAKE_CLIENT_H_

#include "netware/state_file_client.h"

namespace netware {

class FakeClient : public StateClient {
 public:
  FakeClient() { state.usable = true; }
};

}  // namespace netware

#endif  // KOVRA_NETWARE_FAKE_CLIENT_H_
