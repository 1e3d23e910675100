// A stand-in converter for the print job's tests, on q5's side of the
// block: it converts nothing. It writes a hand-written PostScript page file
// beside its input (a box and the input's name as a comment), names it in
// the block and exits 0. TESSEL_TEST_CONVERTER picks another ending:
// "fail" exits 1, "kill" is killed by SIGKILL, "none" names no file, "slow"
// waits for the cancel word; "fail-on:<text>" exits 1 for an input whose
// name holds the text and converts the others; "bytes:<n>" writes a page
// file of n bytes (PageFileBytes); "missing" names a file it did not write
// and "folder" names a folder; "link:<path>" gives the file at path (a
// benchmark's big page file) as its page file through a hard link; "ask"
// asks whether to overwrite, whether to convert the last page and a message
// box question, and writes the answers into its page file as comments
// ("yes", "no" or "none" when no answer came within ten seconds).
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/Channel.h"
#include "platform/SharedMemory.h"
#include "q5/core/host/InterfaceBlock.h"
#include "tessel/output/tests/PageFileBytes.h"

using namespace q5::block;

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  const std::string word = argv[1];
  const std::string prefix = "/Interface=";
  if (word.compare(0, prefix.size(), prefix) != 0) return 101;
  platform::SharedMemory block = platform::SharedMemory::Open(word.substr(prefix.size()), kThumbPixels, kMaxBlockBytes);
  platform::Channel channel = platform::Channel::Adopt(platform::kChildChannelFd);
  const char* mode = std::getenv("TESSEL_TEST_CONVERTER");
  const std::string how = mode ? mode : "";
  const std::string input = block.ReadString(kArgument, kPathBytes);

  if (how == "fail") return 1;
  const std::string failOn = "fail-on:";
  if (how.compare(0, failOn.size(), failOn) == 0 &&
      input.find(how.substr(failOn.size()), input.rfind('/') + 1) != std::string::npos)
    return 1;
  if (how == "kill") ::raise(SIGKILL);
  if (how == "slow") {
    while (block.LoadInt32(kCancel) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 2;
  }
  const std::string out = input + ".ps";
  std::string answers;
  if (how == "ask") {
    auto post = [&](std::uint32_t code) {
      channel.Send(platform::ChannelRecord::Message(q5::WM_CONVERTER_NOTIFY, code));
    };
    // A yes is any reply; a no comes as the cancel word, which q5 clears.
    auto answer = [&](std::uint32_t code) -> std::string {
      block.StoreInt32(kReply, 0);
      post(code);
      for (int i = 0; i < 2000; ++i) {
        if (block.LoadInt32(kReply) != 0) return "yes";
        if (block.CompareExchangeInt32(kCancel, 1, 0)) return "no";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return "none";
    };
    block.WriteString(kFileName, kPathBytes, out);
    answers += "% overwrite " + answer(q5::HOST_ASK_OVERWRITE) + "\n";
    answers += "% last page " + answer(q5::HOST_ASK_LAST_PAGE) + "\n";
    block.WriteString(kMessageText, kMessageTextBytes, "Font Gold-Bold not found, use Courier?");
    answers += "% message box " + answer(q5::HOST_MESSAGE_BOX) + "\n";
  }
  const std::string bytes = "bytes:";
  if (how.compare(0, bytes.size(), bytes) == 0) {
    std::ofstream(out, std::ios::binary) << print_test::PageFileBytes(std::stoul(how.substr(bytes.size())));
    block.WriteString(kFileName, kPathBytes, out);
  } else if (how.compare(0, 5, "link:") == 0) {
    if (::link(how.c_str() + 5, out.c_str()) != 0) return 3;
    block.WriteString(kFileName, kPathBytes, out);
  } else if (how == "folder") {
    std::filesystem::create_directory(out);
    block.WriteString(kFileName, kPathBytes, out);
  } else if (how == "missing") {
    block.WriteString(kFileName, kPathBytes, out);
  } else if (how != "none") {
    std::ofstream(out) << "%!PS\n" << answers << "% page of " << input.substr(input.rfind('/') + 1)
                       << "\n100 200 moveto 300 200 lineto 300 400 lineto 100 400 lineto fill\nshowpage\n";
    block.WriteString(kFileName, kPathBytes, out);
  }
  block.StoreInt32(kExitStatusPlusOne, 1);
  channel.Send(platform::ChannelRecord::Message(q5::WM_CONVERTER_NOTIFY, q5::HOST_DONE));
  return 0;
}
