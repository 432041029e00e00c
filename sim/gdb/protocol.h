#pragma once

// The commands of the GDB remote protocol over a Target, one packet payload at a time.

#include "target.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace gdb {

class Protocol {
  public:
    // The largest payload either side sends (advertised as PacketSize, in hex).
    static constexpr size_t kPacketSize = 0x1000;

    enum class Next {
        Serve,  // go on reading packets
        NoAck,  // from now on no '+'/'-' either way
        Detach, // the client has left; the run goes on without it
        Kill,   // the client ended the run
        Ended,  // the run is over
    };
    struct Reply {
        std::vector<std::string> packets; // payloads, sent in order (none for `k`)
        Next next = Next::Serve;
    };

    explicit Protocol(Target &target) : target_(target) {}
    // Handles one packet. Running commands call the target with `interrupted`, which says
    // when the client wants the run stopped.
    Reply handle(std::string_view packet, const std::function<bool()> &interrupted);

  private:
    Reply stopped(const Stop &stop);
    std::string stopReason(const Stop &stop) const;
    std::string readMemory(std::string_view args);
    std::string writeMemory(std::string_view args, bool binary);
    std::string point(std::string_view packet);
    Reply vCont(std::string_view actions, const std::function<bool()> &interrupted);
    Reply resume(char action, std::string_view address, const std::function<bool()> &interrupted);
    Reply monitor(std::string_view hex);
    // A qXfer document's part: "OFFSET,LENGTH".
    std::string document(std::string_view text, std::string_view args) const;
    std::string flashErase(std::string_view args);
    std::string flashWrite(std::string_view args);
    std::string flashDone();
    std::string supported(std::string_view features);

    Target &target_;
    std::string lastStop_ = "S05";
    bool reportSwbreak_ = false, reportHwbreak_ = false;
    bool flashWritten_ = false;              // since the last vFlashDone
    bool extended_ = false;                  // since '!': target extended-remote
    std::set<uint32_t> software_, hardware_; // breakpoint addresses, to name a breakpoint stop
};

} // namespace gdb
