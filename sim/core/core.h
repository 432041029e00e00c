#pragma once

#include "bus.h"
#include "counts.h"
#include "op.h"
#include "state_io.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace armv6m {

class Core;

// The fast-forward keeps when to watch each backward branch in the entry its address gives
// (branches within 4 KB of each other never share one), and watches loops in slots (branches
// within 128 bytes of each other, as nested loops are, never share one).
constexpr unsigned kLoopWatchBranches = 2048, kLoopWatchSlots = 64;
constexpr unsigned loopWatchBranch(uint32_t branch) {
    return branch >> 1 & (kLoopWatchBranches - 1);
}
// With the watch on, the core's stop comes at least this often, so that translated code that
// runs a loop without watching it (jit/x86_writer.cpp) comes back to where it watches.
constexpr uint64_t kWatchPeriod = 65536;

// Translates straight-line code of the code region into host code (sim/jit). The core asks for
// a block when the interpreter first reaches an instruction there and runs it from then on
// whenever PC comes to that address; translated code keeps every count, cycle and access the
// interpreter would make, and leaves anything else to it.
class Translator {
  public:
    virtual ~Translator() = default;
    // Host code for the block that starts at `address`, or nullptr when its first instruction
    // is left to the interpreter. The block runs whole when it starts `reach` cycles or more
    // before the core's stop; otherwise it stops before its first instruction.
    virtual const void *translate(Core &core, uint32_t address, uint64_t &reach) = 0;
    // Runs translated code from `code`, and the blocks it leads to, until one leaves it, with
    // PC, the cycle and instruction counts brought up to date. When it stopped before its first
    // instruction the interpreter runs that.
    virtual void run(Core &core, const void *code) = 0;
    // The translations made so far are not to be entered again (inside a bus access too).
    virtual void invalidate() = 0;
    // Frees the code of invalidated translations; none runs.
    virtual void release() = 0;

    // What translated code works on, as offsets from the Core's address.
    struct Layout {
        ptrdiff_t r, n, z, c, v, cycles, instructions, stop, lowestSp, ipsr;
        // The fast-forward's loop watch: its quiet flag (a byte), and the cycle the branch of
        // entry 0 is watched again from, each entry `watchStride` bytes on.
        ptrdiff_t watchQuiet, watchUntil, watchStride;
    };

  protected:
    static Layout layout(const Core &c);
    static uint32_t codeBase(const Core &c);
    static uint32_t codeSize(const Core &c);
    // The decoded instruction at `address` in the code region, fetch costs included.
    static Op decodeAt(const Core &c, uint32_t address);
    // The direct regions, and those of them the inline paths reach (flash for loads, SRAM).
    static std::span<const DirectRegion> regions(const Core &c);
    static std::vector<DirectRegion> inlineRegions(const Core &c);
    // Taken backward branches are reported to backwardBranch() for these.
    static bool fastForwards(const Core &c);
    static bool stopsOnSelfBranch(const Core &c);
    static void backwardBranch(Core &c, uint32_t from, uint32_t to);
    // The counts translated code keeps, nullptr for none.
    static Counts *counts(const Core &c);
    // Runs the instruction at `address` in the code region as the interpreter does, the count of
    // instructions included: for what translated code leaves to it.
    static void step(Core &c, uint32_t address);
};

// Sees every instruction the core runs, before and after, and every exception entry it takes
// between instructions, with the core up to date each time (Core::setObserver).
class Observer {
  public:
    virtual ~Observer() = default;
    virtual void before(const Core &core) = 0;
    virtual void after(const Core &core) = 0;
    // The entry began at cycle `start`; the core is at its handler's first instruction.
    virtual void entered(const Core &core, uint64_t start) = 0;
};

// Why Core::run() returned.
enum class StopReason {
    Limit,      // cycles() reached the limit given to run() or limitRun()
    Lockup,     // a fault in NMI or HardFault: the core fetches nothing more until reset()
    SelfBranch, // a taken branch to its own address (only with setStopOnSelfBranch(true))
    Breakpoint, // PC is at a breakpoint, its instruction not executed
    Watchpoint, // the instruction at PC (or the exception entry just made) touched a watchpoint
    Fault,      // HardFault was taken (only with setStopOnFault(true)); PC is its handler's
    Asleep,     // the core has just gone to sleep (only with setStopOnSleep(true))
};

// Where the core stopped; for SelfBranch, pc is the address of the branch.
struct Stop {
    StopReason reason;
    uint32_t pc;
    bool handler;       // in Handler mode
    unsigned exception; // IPSR: the exception number, 0 in Thread mode
};

// Exception numbers of the core exceptions; device interrupt k is exception 16 + k.
enum Exception : unsigned {
    kReset = 1,
    kNmi = 2,
    kHardFault = 3,
    kSvCall = 11,
    kPendSv = 14,
    kSysTick = 15,
    kIrq0 = 16,
};

// A Cortex-M0+ (ARMv6-M) core that counts cycles. It serves its own System Control Space
// (NVIC, SysTick, SCB) and reaches everything else through the Bus.
class Core {
  public:
    explicit Core(Bus &bus);
    ~Core();
    Core(const Core &) = delete;
    Core &operator=(const Core &) = delete;

    // Power-on or system reset: NVIC and SCB state cleared, SP from word 0 and PC from word 1
    // of the vector table, Thread mode on MSP. Code in read-only direct regions is decoded
    // afresh, so a new image may be loaded before calling this. cycles() and instructions()
    // keep counting; the statistics start anew. Not to be called from inside a bus access.
    void reset();

    // Executes whole instructions, taking exceptions between them, until cycles() >= untilCycle
    // or another stop condition.
    Stop run(uint64_t untilCycle);
    // From inside a bus access (or between runs): the current run() returns at the first
    // instruction boundary at or after `cycle` if that is earlier than its limit.
    void limitRun(uint64_t cycle);

    // Level-sensitive device interrupt line irq (0..31). A line held high keeps the interrupt
    // pending, and pends it again when its handler returns. Callable at any time. A line that
    // rose at an earlier `cycle` than cycles() (a chip event the last instruction ran past)
    // requested its interrupt then, which is where the interrupt latency counts from.
    void setIrqLine(unsigned irq, bool asserted) { setIrqLine(irq, asserted, cycles_); }
    void setIrqLine(unsigned irq, bool asserted, uint64_t cycle);
    // The integrator's interrupt latency (IRQLATENCY): a device interrupt's handler starts its
    // first instruction no earlier than `cycles` after the line requested it, later when entry
    // takes longer. 0 (the default) leaves every entry its own cost; reset() keeps the setting.
    void setIrqLatency(unsigned cycles) { irqLatency_ = cycles; }
    // RXEV: an event from outside the core sets the event register, which wakes a WFE.
    void receiveEvent();
    // The chip stops the clock of a sleeping core (deep-sleep and below) and starts it again:
    // while it stands nothing wakes the core and SysTick does not count.
    void setClockRunning(bool on);

    // Skip whole iterations of side-effect-free waiting loops (on by default).
    void setFastForward(bool on);
    // The wait states of the bus's direct regions changed, or what a region other than the code
    // region holds (see Bus::directRegions). Callable at any time, from inside a bus access too.
    void memoryTimingChanged();
    // The ideal core: every memory access without wait states, whatever the regions have (off by
    // default).
    void setZeroWait(bool on);
    // Return from run() with StopReason::SelfBranch at a branch to itself (off by default),
    // except for a Thread-mode one at the address last given to letThreadLoop (an interrupt
    // may still end that loop; one in a handler still stops the run).
    void setStopOnSelfBranch(bool on);
    void letThreadLoop(uint32_t address) { threadLoop_ = address; }
    // run() returns with StopReason::Asleep after each instruction that puts the core to sleep
    // (WFI, WFE, an exception return with SLEEPONEXIT), unless it stops for the debugger there
    // (off by default).
    void setStopOnSleep(bool on) { stopOnSleep_ = on; }

    uint64_t cycles() const { return cycles_; }
    // Brought up to date whenever run() returns (not during a bus access).
    uint64_t instructions() const { return instructions_; }
    // Cycles spent in Handler mode, exception entry included, since reset().
    uint64_t handlerCycles() const;
    // Lowest value SP (MSP or PSP) has held since reset().
    uint32_t lowestSp() const { return lowestSp_; }

    // Registers: 0..12, 13 the current SP, 14 LR, 15 the address of the next instruction.
    // Setting PC also sets EPSR.T (bit 0 of the value is ignored).
    uint32_t reg(unsigned n) const { return r_[n]; }
    void setReg(unsigned n, uint32_t value);
    uint32_t msp() const;
    uint32_t psp() const;
    // xPSR: N Z C V in bits 31..28, T in bit 24, IPSR in bits 5..0.
    uint32_t xpsr() const { return apsr() | uint32_t(thumb_) << 24 | ipsr_; }
    void setApsr(uint32_t nzcv); // bits 31..28
    uint32_t control() const { return control_; }
    bool primask() const { return primask_; }
    bool handlerMode() const { return ipsr_ != 0; }
    unsigned ipsr() const { return ipsr_; }
    bool lockedUp() const { return lockup_; }
    bool sleeping() const { return sleeping_; }
    // The cycle at which the core last went to sleep, as the bus saw it go.
    uint64_t asleepSince() const { return asleepSince_; }
    // Asleep, and nothing within the core will wake it: no exception pending that would, no
    // event for WFE, no SysTick interrupt to come. Only an interrupt from outside can.
    bool sleepsUntilIrq() const;
    // While asleep: what from outside the core would end the sleep as things stand.
    struct Wakers {
        uint32_t irqs = 0;  // device interrupts that wake it on becoming pending, bit k for IRQ k
        bool nmi = false;   // NMI
        bool event = false; // an event (RXEV), in a WFE
    };
    Wakers wakers() const;
    // Exception `exception` is pending.
    bool exceptionPending(unsigned exception) const;
    // Device interrupts pending, enabled or not: bit k for IRQ k.
    uint32_t pendingIrqs() const;
    // Called with the cycle at which the pending interrupts or the sleep state changed, and both
    // as they are now: by an interrupt line, an exception taken or returned from, WFI, WFE, a
    // wake-up, an NVIC write. For recorders of waveforms; while unset it costs nothing.
    void onNvicOrSleep(std::function<void(uint64_t cycle, uint32_t pending, bool asleep)> f);

    // Translated code runs where the translator allows (none by default); not to be called
    // from inside a run. The translator outlives the core's use of it.
    void setTranslator(Translator *translator);
    // Show every instruction and exception entry to `observer` from now on (nullptr: stop); the
    // core then interprets all code. Not to be called from inside a run.
    void setObserver(Observer *observer);
    // Count every instruction run into `counts` from now on (nullptr: stop), translated or
    // interpreted, as long as the fast-forward is off; they outlive the core's use of them.
    // Not to be called from inside a run.
    void setCounts(Counts *counts);

    // ---- for a debugger; none of it costs anything while no breakpoint or watchpoint is set ----
    // run() stops before executing an instruction at a breakpoint.
    void setBreakpoint(uint32_t address, bool on);
    bool breakpointAt(uint32_t address) const;
    // run() stops before an instruction whose data access (not an instruction fetch) touches a
    // watched range, as GDB expects of an ARM target: the instruction is abandoned at that access
    // and runs whole when resumed (a store multiple repeats the stores before it). Exception
    // entry and return complete and stop after. A read of a Write watchpoint does not count.
    enum class Watch { Write = 1, Read = 2, Access = 3 };
    struct WatchHit {
        uint32_t address;
        bool write;
        Watch kind; // of the watchpoint hit
    };
    void setWatchpoint(uint32_t address, uint32_t length, Watch kind, bool on);
    const WatchHit &watchHit() const { return watchHit_; }
    void setStopOnFault(bool on) { stopOnFault_ = on; }
    // A debugger that takes BKPT instructions: `f(imm)` true means it handled this one, and the
    // core goes on after it as after a hint; without it, or when it returns false, BKPT faults.
    void onBkpt(std::function<bool(uint8_t imm)> f) { bkpt_ = std::move(f); }
    // What the debugger sees and changes: memory and the System Control Space without the side
    // effects of a core access (a read leaves SysTick's COUNTFLAG alone). Flash may be written:
    // the code cache follows. false where nothing answers.
    bool debugRead(uint32_t address, unsigned size, uint32_t &value);
    bool debugWrite(uint32_t address, unsigned size, uint32_t value);
    void setMsp(uint32_t value);
    void setPsp(uint32_t value);
    void setPrimask(bool on);
    void setControl(uint32_t value); // SPSEL (bit 1) in Thread mode; nPRIV is not modelled
    void setXpsr(uint32_t value);    // N Z C V, T; IPSR is the core's own

    // SysTick's counter state, kept lazily against the cycle count.
    struct SysTick {
        uint32_t ctrl = 0, reload = 0;
        uint32_t value = 0;    // the counter while it is stopped
        uint64_t wrap = ~0ull; // cycle of the next 1-to-0 step while it runs
        bool countFlag = false;
        void state(lpc810sim::StateIo &io) { io(ctrl, reload, value, wrap, countFlag); }
    };

    // Registers, exception and sleep state, the NVIC, SysTick and the counts, saved or loaded;
    // a load leaves the decoded code and the options as they are.
    void state(lpc810sim::StateIo &io);

  private:
    friend struct Isa;
    friend struct Exceptions;
    friend struct Scs;
    friend class Translator;

    // ---- what the instruction handlers work on, kept together for the hot loop ----
    uint32_t r_[16] = {}; // r_[13] the current SP, r_[15] the address of this instruction
    // The flags, kept as cheap to set as possible: N is bit 31 of n_, Z is set when z_ is 0,
    // C is c_ (0 or 1), V is bit 31 of v_.
    uint32_t n_ = 0, z_ = 1, c_ = 0, v_ = 0;
    uint32_t apsr() const { // N Z C V in bits 31..28, the rest 0
        return (n_ & 1u << 31) | uint32_t(z_ == 0) << 30 | c_ << 29 | (v_ >> 31) << 28;
    }
    uint64_t cycles_ = 0;
    uint64_t instructions_ = 0;
    uint64_t stop_ = 0;  // the hot loop runs while cycles_ < stop_; 0 forces a boundary
    Op *code_ = nullptr; // decoded instructions of the code region, one per halfword
    const uint8_t *codeBytes_ = nullptr;
    uint32_t codeBase_ = 0, codeSize_ = 0;
    // A direct region as the inline paths reach it, with one range test per access: `size`
    // bytes from `base`, both multiples of 4; size 0 for none.
    struct Window {
        uint32_t base = 0, size = 0;
        uint8_t *data = nullptr;
        unsigned waits = 0;
    };
    // The first read-only region (the code: loads only) and the first writable one; closed while
    // watchpoints are set. Other regions are served out of line.
    Window flash_, sram_;
    unsigned regionCount_ = 0;
    uint64_t regionsEnd_ = 0; // no region holds an address at or above it
    std::array<DirectRegion, 4> regions_{};
    bool watchLoops_ = true; // fast-forward or stop-on-self-branch wants backward branches
    bool zeroWait_ = false;
    bool quietFaults_ = false; // exception entry and return catch their own faults
    Bus &bus_;

    // ---- system state ----
    uint32_t otherSp_ = 0; // the banked SP that is not current
    unsigned ipsr_ = 0;
    uint32_t control_ = 0;
    bool primask_ = false;
    bool thumb_ = true;
    bool lockup_ = false;
    bool sleeping_ = false;
    bool sleepIsWfe_ = false;
    bool slept_ = false;       // for longer than the instant of WFI or WFE
    uint64_t asleepSince_ = 0; // the cycle the core last went to sleep at
    bool clockStopped_ = false;
    uint64_t stoppedAt_ = 0;
    bool event_ = false;
    uint64_t active_ = 0;      // bit n: exception n active
    uint64_t pendingCore_ = 0; // NMI, SVCall, PendSV, SysTick
    uint32_t iser_ = 0, ispr_ = 0, lines_ = 0;
    std::array<uint64_t, 32> requested_{}; // the cycle each line last requested its interrupt
    unsigned irqLatency_ = 0;
    static constexpr uint64_t kAwake = ~0ull;
    uint64_t resumeAt_ = kAwake;         // waking: the end of the wake-up time
    std::array<uint8_t, 48> priority_{}; // priority byte per exception number
    uint32_t vtor_ = 0;
    uint32_t scr_ = 0;
    SysTick sysTick_;

    // ---- run control, statistics, options ----
    uint64_t limit_ = 0;   // the current run()'s limit
    uint64_t horizon_ = 0; // the earlier of limit_ and the next internal event
    uint64_t handlerCycles_ = 0;
    uint64_t handlerSince_ = 0;
    uint32_t lowestSp_ = 0xFFFFFFFF;
    bool fastForward_ = true;
    bool stopOnSelfBranch_ = false;
    bool stopOnSleep_ = false;
    uint32_t threadLoop_ = 1; // no instruction is at an odd address
    bool selfBranch_ = false;
    std::function<void(uint64_t, uint32_t, bool)> nvicOrSleep_;
    std::function<bool(uint8_t)> bkpt_;
    uint64_t nvicAndSleep_ = 0; // as last reported: the pending IRQs, and bit 32 asleep
    uint64_t nvicAndSleep() const;
    void nvicOrSleep(uint64_t cycle) {
        if (nvicOrSleep_)
            reportNvicOrSleep(cycle);
    }
    void reportNvicOrSleep(uint64_t cycle);

    // ---- debugging ----
    struct Watchpoint {
        uint32_t address, length;
        Watch kind;
    };
    std::map<uint32_t, Op> codeBreakpoints_; // in the code cache: the entries they stand in for
    std::vector<uint32_t> otherBreakpoints_; // outside the code region
    std::vector<Watchpoint> watchpoints_;
    WatchHit watchHit_{};
    bool fetching_ = false; // the access is an instruction fetch
    bool stopOnFault_ = false;
    // What run() returns for at the next boundary: a breakpoint, a watchpoint, a HardFault or,
    // with stop-on-sleep, a sleep; Limit: none.
    StopReason pendingStop_ = StopReason::Limit;
    bool abandoned_ = false; // the watchpoint stop abandoned an instruction, counted as it began
    // Records a hit; true when the instruction making the access is to be abandoned.
    bool watchAccess(uint32_t address, unsigned size, bool write);
    void armBreakpoints();
    void redecode(uint32_t address, unsigned size);
    // The direct region that holds all `size` bytes from `address`, or nullptr.
    const DirectRegion *regionOf(uint32_t address, unsigned size) const;
    // The wait states of an access at `address`: its direct region's, none elsewhere.
    unsigned waitsAt(uint32_t address) const;
    void copyRegions();
    void openWindows();

    // Candidate waiting loops, watched by their backward branches, several at once so that
    // nested loops and loops in called functions do not take each other's watch.
    struct LoopWatch {
        // A loop found not to wait is watched again only from the cycle `until`, `backoff` of
        // its iterations on; `backoff` doubles each time it is found so again. A cycle rather
        // than a count, so that translated code only compares it.
        struct Branch {
            uint64_t until = 0;
            uint32_t branch = 1; // 1: none
            unsigned backoff = 0;
        } branches[kLoopWatchBranches];
        // The state at a look at the branch, compared with at the next one: after the iterations
        // the backoff lets run between, one after a look at a loop not armed yet.
        struct Slot {
            uint32_t branch = 1, head = 0;
            uint64_t cycles = 0, instructions = 0;
            uint32_t regs[16] = {};
            uint32_t nzcv = 0;
            unsigned iterations = 1;
        } slots[kLoopWatchSlots];
        uint64_t armed = 0; // a bit per slot
        // No store, unstable read or system side effect: since the latest arming (`quiet`, which
        // translated code clears with one store), and for each slot until then (`clean`).
        uint64_t clean = 0;
        bool quiet = false;
        // The loop skipped last: its branch, its head and the cycles of an iteration.
        struct Skipped {
            uint32_t branch = 1, head = 0;
            uint64_t iteration = 0;
        } skipped;
        void disarm() { armed = 0; }
        // An iteration taken as the cycles since the slot's state over the iterations it spans.
        static void backOff(Branch &b, uint64_t now, const Slot &w);
        // An exception returned to `pc` at `now`: into the middle of the loop skipped last, whose
        // first arrival at its branch then ends a partial iteration that a look could only arm
        // from, the watch looks again an iteration on.
        void returnedTo(uint32_t pc, uint64_t now);
    } watch_;

    std::vector<Op> decoded_;

    // ---- translated code ----
    struct Block {
        const void *code;
        uint64_t reach;
        uint32_t address;
        Op original; // the code cache entry its head stands in for
    };
    Translator *translator_ = nullptr;
    std::vector<Block> blocks_; // by the imm of a Kind::translated entry
    bool retired_ = false;      // blocks_ awaits dropBlocks()
    void translate(Op &entry);
    // The blocks are entered no more; the run loop drops them when none is running.
    void retireBlocks();
    void dropBlocks();

    void attention() { stop_ = 0; }
    bool wakes();
    void resumed();
    void enterSleep(bool wfe);
    Counts *counts_ = nullptr;
    Observer *observer_ = nullptr;
    bool looking_ = false; // counts or an observer
    // Runs instructions while cycles_ < stop_; the loop that counts or shows them to the observer.
    template <bool Counting, bool Observing>
    void execute();
    void executeLooking();
    Kind executeUncached(); // what it ran; undecoded when the fetch faulted
    void backwardBranch(uint32_t from, uint32_t to);
};

} // namespace armv6m
