#pragma once

#include "../core/bus.h"
#include "../rom/boot_rom.h"
#include "../rom/flash_programmer.h"
#include "acmp.h"
#include "crc.h"
#include "flashctrl.h"
#include "gpio.h"
#include "i2c.h"
#include "input_filter.h"
#include "iocon.h"
#include "mrt.h"
#include "pins.h"
#include "pint.h"
#include "pmu.h"
#include "power.h"
#include "scheduler.h"
#include "sct.h"
#include "spi.h"
#include "swm.h"
#include "syscon.h"
#include "terminal.h"
#include "timebase.h"
#include "usart.h"
#include "wkt.h"
#include "wwdt.h"

#include <array>
#include <memory>
#include <vector>

namespace lpc810sim {

struct MmioAccess {
    uint64_t cycle;
    double seconds;
    uint32_t address;
    bool write;
    uint32_t value;
};

// The LPC810 around the core: 4 KB flash, 1 KB SRAM and the peripherals on the bus. Accesses to
// addresses where the chip has nothing are bus errors; accesses to blocks that exist but are not
// modelled read 0, ignore writes and are reported once.
class Lpc810 : public armv6m::Bus {
  public:
    static constexpr uint32_t kFlashBase = 0x00000000, kFlashSize = 0x1000;
    static constexpr uint32_t kSramBase = 0x10000000, kSramSize = 0x400;
    static constexpr uint32_t kSlot = 0x4000; // the address space of each APB and AHB block
    // The vector table area at address 0 (48 vectors), which SYSMEMREMAP maps to flash, SRAM
    // or the boot ROM.
    static constexpr uint32_t kVectorArea = 0xC0;
    static constexpr uint32_t kBootRomBase = 0x1FFF0000;
    static constexpr unsigned kWakeupPin = 4; // PIO0_4 ends deep power-down when low
    static constexpr unsigned kResetPin = 5;  // PIO0_5 can carry RESET
    static constexpr unsigned kIspPin = 1;    // PIO0_1 low at reset enters ISP
    // The serial number IAP and ISP read back (each chip has its own; this one is made up).
    static constexpr std::array<uint32_t, 4> kUid{0x0A0B0C0D, 0x13579BDF, 0x2468ACE0, 0x81000810};

    Lpc810();
    ~Lpc810();

    // Bus. The direct regions are flash behind the vector table area, SRAM, and the vector
    // table area as SYSMEMREMAP maps it: flash's first bytes or SRAM's; with the boot ROM mapped
    // the area has no region and its accesses come here.
    std::span<const armv6m::DirectRegion> directRegions() const override { return regions_; }
    bool read(uint32_t address, unsigned size, uint32_t &value) override;
    bool peek(uint32_t address, unsigned size, uint32_t &value) override;
    bool write(uint32_t address, unsigned size, uint32_t value) override;
    uint64_t writeStall() const override { return stall_; }
    bool singleCycle(uint32_t address) const override { return address - Gpio::kBase < kSlot; }
    bool readIsStable(uint32_t address) const override;
    void resetRequest() override { requestReset(Syscon::kRstSys); }
    uint32_t sysTickCalibration() const override { return syscon_.sysTickCalibration(); }
    void note(const std::string &text) override { notes_.once(text); }
    // Sleep with SLEEPDEEP enters the mode PMU PCON selects: deep-sleep and power-down stop the
    // system clock (the core, SysTick, MRT, USART) until an interrupt that STARTERP0/1 enable
    // wakes the chip; no other interrupt reaches the core meanwhile. Deep power-down ends in a
    // reset, on a low WAKEUP pin (PIO0_4) or a wake-up timer alarm. Each mode takes its
    // PowerModes::kWakeupSeconds to wake; the time counts in the mode left.
    void sleepChanged(bool asleep, bool deep) override;
    uint64_t wakeupCycles() override;
    // A block asks for a system reset (a Syscon::ResetCause); the run stops so that the board
    // resets the core with the chip.
    void requestReset(uint32_t cause) {
        resetCause_ |= cause;
        scheduler_.stopRun();
    }

    // Every block back to its reset state, flash and SRAM keep their contents; SYSRSTSTAT adds
    // `cause` (0 for the power-on reset the chip starts from).
    void reset(uint32_t cause = 0);
    // The causes of the system reset asked for since the last call, 0 if none.
    uint32_t takeResetRequest() {
        uint32_t cause = resetCause_;
        resetCause_ = 0;
        return cause;
    }

    std::array<uint8_t, kFlashSize> &flash() { return flash_; }
    // Flash as the boot ROM programs it; the bytes that change are reported to onFlashWrite.
    FlashProgrammer &flashProgrammer() { return flashProgrammer_; }
    BootRom &bootRom() { return bootRom_; }
    // `length` bytes of flash from `address` were written (by the boot ROM or the debugger).
    void onFlashWrite(std::function<void(uint32_t address, uint32_t length)> f) {
        flashWrite_ = std::move(f);
    }
    // Writes flash bytes as the debugger's load does, without the ROM's rules.
    void loadFlash(uint32_t address, std::span<const uint8_t> bytes);
    // IAP asked for the ISP loader since the last call.
    bool takeIspRequest() {
        bool asked = ispRequest_;
        ispRequest_ = false;
        return asked;
    }
    std::array<uint8_t, kSramSize> &sram() { return sram_; }
    // Memory, time and every block's state, saved or loaded (see StateIo).
    void state(StateIo &io);
    uint32_t sramWord(uint32_t address) const;

    Scheduler &scheduler() { return scheduler_; }
    const Timebase &timebase() const { return timebase_; }
    Notes &notes() { return notes_; }
    Pins &pins() { return pins_; }
    Syscon &syscon() { return syscon_; }
    Pmu &pmu() { return pmu_; }
    const Swm &swm() const { return swm_; }
    const Pint &pint() const { return pint_; }
    // A USART still holds a byte to send.
    bool sending() const { return usart_.sending() || usart1_.sending(); }
    const Usart &usart() const { return usart_; }
    Usart &usart() { return usart_; }
    const Usart &usart1() const { return usart1_; }
    const I2c &i2c() const { return i2c_; }
    const Spi &spi0() const { return spi0_; }
    const Acmp &acmp() const { return acmp_; }
    Acmp &acmp() { return acmp_; }
    const Sct &sct() const { return sct_; }
    // "SYSCON.PDRUNCFG", or the name of a block that is not modelled.
    std::string registerName(uint32_t address) const;
    double seconds() const { return timebase_.seconds(double(scheduler_.now())); }
    // While the chip is held in reset no cycle runs, but time goes on.
    void idleUntil(double seconds) { timebase_.reset(scheduler_.now(), seconds, timebase_.hz()); }
    // The mapping from cycles to seconds changed: a new core clock rate, or time moved on
    // without cycles.
    void onTimebaseChange(std::function<void()> f) { timebase_.onChange(std::move(f)); }
    // The RESET function is on PIO0_5 and the pin is low.
    bool resetPinAsserted() const {
        return swm_.function(kResetPin) == PinFunction::Reset && !pins_.level(kResetPin);
    }

    // An interrupt line changed at `cycle`, which may lie before the core's cycle count.
    void onIrq(std::function<void(unsigned irq, bool level, uint64_t cycle)> f) {
        irq_ = std::move(f);
    }
    // SYSCON IRQLATENCY, for the core: set at reset and at each write.
    void onIrqLatency(std::function<void(unsigned cycles)> f) { irqLatency_ = std::move(f); }
    // The wait states of flash (directRegions()[0]) changed, FLASHCFG was written or reset, or
    // SYSMEMREMAP mapped other memory into the vector table area (directRegions()[1]).
    void onMemoryTiming(std::function<void()> f) { memoryTiming_ = std::move(f); }
    const FlashCtrl &flashCtrl() const { return flashCtrl_; }
    // The pattern-match engine's RXEV: an event for the core's WFE.
    void onRxev(std::function<void()> f) { rxev_ = std::move(f); }
    // The core's clock stops in deep-sleep and below and runs again on wake-up.
    void onCoreClock(std::function<void(bool running)> f) { coreClock_ = std::move(f); }
    const PowerModes &power() const { return power_; }
    void onMmio(std::function<void(const MmioAccess &)> f) { mmio_ = std::move(f); }

    // A serial terminal that listens on `rxPin` and drives `txPin`, both at `baud` with
    // characters of `format`: it hears every level change of `rxPin` and samples each frame on
    // time, so every byte arrives once its stop bit is sampled, the last one of a run included;
    // what it sends changes its line in the first core cycle at or after each bit boundary. It
    // lives as long as the chip.
    class TerminalPort;
    TerminalPort &attachTerminal(unsigned rxPin, unsigned txPin, double baud,
                                 const FrameFormat &format, Terminal::Hooks hooks);
    // The same on whichever pads the switch matrix gives `listen` (a TXD) and `drive` (an
    // RXD) at each moment.
    TerminalPort &attachTerminal(PinFunction listen, PinFunction drive, double baud,
                                 const FrameFormat &format, Terminal::Hooks hooks);

    static constexpr int kNone = -1;
    // A block on the bus, as the address decoder finds it.
    struct Block {
        uint32_t base, size;
        const char *name;
        Peripheral *model; // nullptr: exists on the chip, not modelled
        int gate;          // SYSAHBCLKCTRL bit, kNone if always clocked
        int resetLine;     // PRESETCTRL bit, kNone if none
    };
    std::span<const Block> blocks() const { return blocks_; }
    // The NVIC's numbers of the interrupt lines `block` drives, lowest first.
    std::vector<unsigned> irqsOf(const Peripheral &block) const;

  private:
    TerminalPort &attach(std::unique_ptr<TerminalPort> port);
    // Line `n` of the NVIC follows `line` of `block`.
    void connectIrq(const Peripheral &block, Line &line, unsigned n);

    const Block *find(uint32_t address) const;
    // Where the bus serves `address`: the boot ROM for the vector table area it is mapped to.
    uint32_t decode(uint32_t address) const;
    void mapVectors();
    void loaded();                      // after a load of the state
    bool answers(const Block &b) const; // modelled, clocked and out of reset
    bool usable(const Block &b);        // answers, or a note says why not
    bool readModel(const Block &b, uint32_t offset, unsigned size, uint32_t &value, bool debugger);
    void coreClockChanged();
    void flashTimingChanged();
    void checkFlashTiming();
    void slowClocks(); // the wake-up timer's and the watchdog's clocks
    void gateChanged(unsigned gate);
    void resetLine(unsigned line);
    void trace(uint32_t address, bool write, uint32_t value);
    bool input(PinFunction f) const; // the level of the pad that carries `f`
    void followPads(); // the blocks that read the pads of their functions: RXD, I2C, SPI0, SCT
    void followRxd();
    void followI2c();
    void followSpi();
    void followSct();
    uint64_t cycleOf(double seconds) const;
    void followPins(bool edges); // the pin interrupt inputs
    void inputsChanged();
    void irq(unsigned line, bool level, double cycle);
    void enterDeep(PowerModes::Mode mode);
    void wake(); // from deep-sleep or power-down
    void wakeFromDeepPowerDown();
    void irqLatencyChanged();
    void deliverIrqs();
    void systemClock(); // the blocks on the system clock run or stand

    std::function<void(unsigned, bool, uint64_t)> irq_;
    std::function<void(unsigned)> irqLatency_;
    std::function<void()> rxev_;
    std::function<void(bool)> coreClock_;
    std::function<void(const MmioAccess &)> mmio_;
    std::function<void()> memoryTiming_;
    Scheduler scheduler_;
    Timebase timebase_;
    Notes notes_;
    Syscon syscon_;
    FlashCtrl flashCtrl_;
    Swm swm_;
    Gpio gpio_;
    Mrt mrt_;
    Usart usart_, usart1_;
    Crc crc_;
    Pmu pmu_;
    Wkt wkt_;
    Wwdt wwdt_;
    Iocon iocon_;
    Pint pint_;
    I2c i2c_;
    Spi spi0_;
    Sct sct_;
    Pins pins_;
    Acmp acmp_; // after pins_: it hears the pads' voltages
    InputFilter inputs_;
    std::vector<Block> blocks_;
    std::vector<std::pair<const Peripheral *, unsigned>> irqLines_; // in the order connected
    mutable const Block *lastFound_ = nullptr;
    std::array<uint8_t, kFlashSize> flash_{};
    std::array<uint8_t, kSramSize> sram_{};
    // The vector table area before SRAM: the core looks for a region in this order, and a vector
    // is read at every exception entry, SRAM out of line only where its inline path does not go.
    static constexpr unsigned kCodeRegion = 0, kVectorRegion = 1;
    std::array<armv6m::DirectRegion, 3> regions_;
    uint64_t stall_ = 0; // of the last write
    std::vector<std::unique_ptr<TerminalPort>> terminals_;
    uint32_t resetCause_ = 0;
    uint32_t lines_ = 0;          // the interrupt lines' levels, bit n for IRQ n
    uint64_t padChange_ = kNever; // the cycle of the pad change being handed on, if any
    PowerModes power_;
    std::function<void(uint32_t, uint32_t)> flashWrite_;
    FlashProgrammer flashProgrammer_;
    BootRom bootRom_;
    bool ispRequest_ = false;
    Event dpdWakeup_; // the end of the wake-up time out of deep power-down: a reset
};

// The chip's end of an attached terminal.
class Lpc810::TerminalPort {
  public:
    // `listens(pin)`: the terminal hears that pad; `txPin()`: the pad it drives, -1 for none,
    // one of `reach` (bit n for PIO0_n).
    TerminalPort(Lpc810 &chip, std::function<bool(unsigned)> listens, std::function<int()> txPin,
                 uint32_t reach, double baud, const FrameFormat &format, Terminal::Hooks hooks);
    // `byte` goes out on the terminal's line at `seconds`, or now if that is past, or once the
    // bytes before it are sent.
    void send(uint8_t byte, double seconds);
    // What a host end may still hand over now (Terminal::room).
    size_t room() const;
    // The pad it drives as the switch matrix stands, -1 for none.
    int txPin() const { return txPin_(); }
    // The bytes and errors it has received so far (Terminal::received).
    uint64_t received() const { return terminal_.received(); }
    void state(StateIo &io) {
        io.section("terminal");
        io(driven_, terminal_, sample_, transmit_);
    }

  private:
    friend class Lpc810;
    void schedule();
    void sampleUntil(uint64_t cycle);
    void transmit();

    Lpc810 &chip_;
    std::function<bool(unsigned)> listens_;
    std::function<int()> txPin_;
    int driven_ = -1;                                 // the pad it drove last
    std::array<Net::Driver *, Swm::kPins> drivers_{}; // on the pads it may reach
    Terminal terminal_;
    Event sample_, transmit_;
};

} // namespace lpc810sim
