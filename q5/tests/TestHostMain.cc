// A host that dies: starts q5 on the words it is given, waits for q5's first
// message, prints "<q5's process id> <block name>" and then waits to be
// killed, never answering anything.
#include <unistd.h>

#include <cstdio>

#include "q5/tests/TestHost.h"

int main(int argc, char** argv) {
  q5_test::TestHost host;
  host.Start(std::vector<std::string>(argv + 1, argv + argc));
  for (;;) {
    auto r = host.Receive(60000);
    if (r.status == platform::ChannelStatus::Closed) return 2;
    if (r.status == platform::ChannelStatus::Ok && r.record.kind == q5_test::ChannelRecord::Kind::Message) break;
  }
  std::printf("%d %s\n", static_cast<int>(host.Pid()), host.Name().c_str());
  std::fflush(stdout);
  for (;;) ::pause();
}
