#pragma once

#include "../core/core.h"
#include "chip.h"
#include "image.h"
#include "isp_line.h"

#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace lpc810sim {

// An LPC810 board: the core, the chip and the flashed image (which must outlive it), run in
// simulated time. Simulated time depends only on the image and the inputs, never on the host.
class Simulator {
  public:
    static constexpr uint32_t kNoBreak = 0xFFFFFFFF;
    // The board wires its serial adapter's receive line to PIO0_4, where the demo puts U0_TXD,
    // and its transmit line to PIO0_0, where the demo puts U0_RXD.
    static constexpr unsigned kTerminalPin = 4, kTerminalTxPin = 0;
    static constexpr double kForever = std::numeric_limits<double>::infinity();

    enum class Result {
        Reached, // the requested time
        Break,   // the next instruction is at a breakpoint (or the break address)
        Watch,   // the last instruction touched a watchpoint: core().watchHit()
        Fault,   // HardFault was taken, with setStopOnFault(true): PC is its handler's
        Stopped, // the firmware can make no progress: see exitReason()
        Halted,  // halt() was called
    };

    explicit Simulator(const Image &image);
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Runs until simulated time `seconds`, the break address, a breakpoint or watchpoint set on
    // the core, or a stop.
    Result run(double seconds, uint32_t breakAddress = kNoBreak);
    // Ends the current run() after the instruction in progress; for the chip's callbacks (a
    // terminal hook that has seen what it waited for).
    void halt();
    // Executes one instruction (or takes one exception entry), a breakpoint at PC or not; the
    // chip's events up to its end take place. Reached when it is done.
    Result step();
    // A warm reset: SRAM keeps its contents, the core and the blocks start afresh; SYSRSTSTAT
    // adds `cause`.
    void reset(uint32_t cause = Syscon::kRstSys);
    // The boot ROM's decision, made as the run starts after each reset: the ISP loader runs
    // (the core waits in the ROM) or the image from its vector table.
    bool inIsp() const { return inIsp_; }
    const IspLine &ispLine() const { return ispLine_; }
    // The chip's flash lives in `path` across runs: read from it when it exists (4096 bytes),
    // made from the flashed image otherwise; every write to flash lands in it. Throws ImageError
    // when the file cannot be read or written.
    void keepFlashIn(const std::string &path);
    // Called after every reset of the core with the chip: this one, the RESET pin's, the
    // watchdog's, one the firmware asks for, the wake-up from deep power-down.
    void onReset(std::function<void()> f) { onReset_ = std::move(f); }
    // The outside drives `pin` to `level` (or lets it go, level < 0) at simulated time `seconds`.
    void drivePin(double seconds, unsigned pin, int level);
    // The outside drives `pin` with a voltage from `seconds` on: `volts` then, changing by
    // `slope` V/s until the next drive of the pin.
    void driveVolts(double seconds, unsigned pin, double volts, double slope = 0);
    // A piecewise-linear voltage: straight lines between the points, in order of time (two at
    // one time make a step), the last one's voltage held after it; nothing before the first.
    struct VoltPoint {
        double seconds, volts;
    };
    void driveSeries(unsigned pin, const std::vector<VoltPoint> &points);
    // The time of the next drive not yet applied, kForever when none is left.
    double nextDrive() const { return drives_.empty() ? kForever : drives_.front().seconds; }
    void setFastForward(bool on) { core_.setFastForward(on); }
    // Flash code runs translated to host code where the host allows (the default, unless the
    // environment has LPC810_NO_JIT set), or interpreted; the results are the same.
    void setTranslation(bool on);
    bool translating() const { return translator_ != nullptr; }
    // What may still come from outside at times not yet known, besides the drives given: a
    // core asleep or a chip held in reset may be waiting for it (see outsideMayWake).
    struct Outside {
        uint32_t pads = 0; // pads whose level may change, bit n for PIO0_n (a button)
        std::vector<const Lpc810::TerminalPort *> terminals; // may still send (a serial line)
        bool reset = false;                                  // a reset as the RESET pin gives
    };
    void expectInput(Outside outside) { outside_ = std::move(outside); }
    // The board's serial adapter at `baud` with characters of `format`, on kTerminalPin and
    // kTerminalTxPin.
    Lpc810::TerminalPort &attachTerminal(double baud, const FrameFormat &format,
                                         Terminal::Hooks hooks) {
        return chip_.attachTerminal(kTerminalPin, kTerminalTxPin, baud, format, std::move(hooks));
    }

    // The whole board as bytes, and back: a board loaded with what another one saved runs on
    // exactly as that one would have. Between runs only; loading takes bytes saved from a board
    // of the same image and parts, and throws StateError (the board then in no state to run on)
    // for any others.
    std::vector<uint8_t> saveState();
    void loadState(std::span<const uint8_t> bytes);
    // What the board holds besides the chip (its parts: see boardState), saved and loaded after
    // the chip's state.
    void attachState(std::function<void(StateIo &)> state) { attached_ = std::move(state); }

    Lpc810 &chip() { return chip_; }
    armv6m::Core &core() { return core_; }
    const Image &image() const { return image_; }

    // Simulated time; once the firmware has stopped, the time it stopped at.
    double seconds() const { return stoppedAt_ ? *stoppedAt_ : chip_.seconds(); }
    // The core's cycles; once the firmware has stopped, the cycle it stopped at.
    uint64_t cycles() const { return stoppedAt_ ? stoppedCycle_ : core_.cycles(); }
    // "lockup", "loop in HardFault_Handler", "clock stopped", "held in reset", "asleep for ever":
    // why the firmware stopped.
    const std::optional<std::string> &exitReason() const { return exitReason_; }
    uint32_t peakStackBytes() const { return initialSp_ - core_.lowestSp(); }

  private:
    struct CoreLink : CycleSource {
        armv6m::Core *core = nullptr;
        uint64_t cycles() const override { return core->cycles(); }
        void limitRun(uint64_t cycle) override { core->limitRun(cycle); }
    };
    static constexpr int kVolts = 2, kFollow = 3; // Drive levels besides 0, 1 and -1
    struct Drive {
        double seconds;
        unsigned pin;
        int level; // 0, 1, -1 released, kVolts, or kFollow: the pin's ramp crosses a threshold
        double volts = 0, slope = 0;
        void state(StateIo &io) { io(seconds, pin, level, volts, slope); }
    };

    void state(StateIo &io);
    Result runUntil(double seconds, bool single = false);
    void finishSerial();
    void applyDrives();
    void schedule(const Drive &drive);
    void followRamp(double seconds, unsigned pin);
    void followResetPin();
    void stopped(const armv6m::Stop &stop);
    void noteSleep();
    void boot();
    void enterIsp(const char *why);
    void leaveIsp(uint32_t address);
    bool saveFlash();
    uint32_t outsidePads() const;
    bool outsideMayWake();

    const Image &image_;
    Lpc810 chip_;
    std::unique_ptr<armv6m::Translator> translator_;
    armv6m::Core core_;
    CoreLink link_;
    std::deque<Drive> drives_; // in order of time
    std::optional<std::string> exitReason_;
    double until_ = 0;        // the time the current run() ends at
    uint64_t untilCycle_ = 0; // its cycle under the present timebase
    uint32_t initialSp_ = 0;
    bool heldInReset_ = false;
    bool bootPending_ = false;
    bool inIsp_ = false;
    IspLine ispLine_;
    std::optional<uint32_t> go_; // the ISP's G, for the run loop
    std::string flashFile_;
    bool halted_ = false;
    Outside outside_;
    uint64_t asleepCycle_ = kNever; // the cycle the core went into the sleep it is in
    double asleepAt_ = 0;           // and its time
    std::optional<double> stoppedAt_;
    uint64_t stoppedCycle_ = 0;
    std::function<void()> onReset_;
    std::function<void(StateIo &)> attached_;
};

} // namespace lpc810sim
