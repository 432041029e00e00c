#pragma once

// ARM semihosting as a debugger serves it: BKPT 0xAB with the operation in r0 and its argument
// (a value or the address of a block of words) in r1, the result in r0. The console, exit with
// a status, the clock and time and the command line; no files besides the console.
#include "core.h"

#include <functional>
#include <optional>
#include <string>

namespace lpc810sim {

class Semihosting {
  public:
    static constexpr uint8_t kBkpt = 0xAB;
    // Exit reasons: the application's own end; any other one is a failure.
    static constexpr uint32_t kApplicationExit = 0x20026;

    struct Host {
        std::function<void(const std::string &bytes, bool error)> write; // stdout or stderr
        std::function<double()> seconds; // simulated time since the run began
        std::function<void()> stop;      // ends the run after this instruction
        std::function<void(const std::string &)> note;
        std::string commandLine;
    };

    // Takes the core's BKPT 0xAB from now on.
    Semihosting(armv6m::Core &core, Host host);

    // The status the firmware exited with, once it has.
    const std::optional<int> &exitStatus() const { return exit_; }

  private:
    enum Handle : uint32_t { kStdin = 1, kStdout, kStderr, kFeatures };

    void call();
    uint32_t word(uint32_t address);
    std::string bytes(uint32_t address, uint32_t length);
    std::string string(uint32_t address);
    bool put(uint32_t address, const std::string &bytes);
    uint32_t open(uint32_t block);
    uint32_t write(uint32_t block);
    uint32_t read(uint32_t block);
    uint32_t commandLine(uint32_t block);
    void exit(uint32_t reason, uint32_t status);

    armv6m::Core &core_;
    Host host_;
    std::optional<int> exit_;
    uint32_t featuresRead_ = 0; // the position in the features file
};

} // namespace lpc810sim
