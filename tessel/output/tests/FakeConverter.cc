// A stand-in converter for the runner's tests of questions q5 cannot be
// made to ask from a program: it opens the block named by its
// "/Interface=" word, asks whether the input file (the block's word) may be
// overwritten, then whether to convert the last page, and exits with
// 10 * (overwrite answer 'Y' ? 1 : 0) + (last page yes ? 1 : 0).
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/Channel.h"
#include "platform/SharedMemory.h"
#include "q5/core/host/InterfaceBlock.h"

using namespace q5::block;

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  const std::string word = argv[1];
  const std::string prefix = "/Interface=";
  if (word.compare(0, prefix.size(), prefix) != 0) return 101;
  platform::SharedMemory block = platform::SharedMemory::Open(word.substr(prefix.size()), kThumbPixels, kMaxBlockBytes);
  platform::Channel channel = platform::Channel::Adopt(platform::kChildChannelFd);
  auto post = [&](std::uint32_t code) {
    channel.Send(platform::ChannelRecord::Message(q5::WM_CONVERTER_NOTIFY, code));
  };
  auto wait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };

  block.WriteString(kFileName, kPathBytes, block.ReadString(kArgument, kPathBytes));
  block.StoreInt32(kReply, 0);
  post(q5::HOST_ASK_OVERWRITE);
  std::int32_t reply = 0;
  while ((reply = block.LoadInt32(kReply)) == 0) wait();

  block.StoreInt32(kReply, 0);
  post(q5::HOST_ASK_LAST_PAGE);
  bool lastPage = false;
  for (;;) {
    if (block.LoadInt32(kReply) != 0) {
      lastPage = true;
      break;
    }
    if (block.CompareExchangeInt32(kCancel, 1, 0)) break;
    wait();
  }
  block.StoreInt32(kExitStatusPlusOne, 1);
  post(q5::HOST_DONE);
  return (reply == 'Y' ? 10 : 0) + (lastPage ? 1 : 0);
}
