// Random instruction streams run in lockstep with Unicorn. Every ARMv6-M encoding class is
// generated from its pattern with random fields; registers, flags and memory start random. The
// pattern table below repeats what the decoder's table (decoder.cpp) says, and the direct tests'
// encoder (thumb.h) is not used, on purpose: it is an independent statement of the instruction
// set that the decoder is checked against.
// Before an instruction that addresses memory or branches through a register, its operands
// are steered (on both sides alike) to a valid address, so that streams run on instead of
// faulting. Encodings the architecture calls unpredictable are never generated; those that
// take exceptions or sleep are checked by the direct tests instead.
//
// ARMV6M_SEED picks another seed, ARMV6M_INSTRUCTIONS another length.
#include "lockstep.h"
#include "translation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string_view>

namespace armv6m::test {
namespace {

constexpr uint32_t kFlash = 0x00000000, kFlashSize = 0x1000;
constexpr uint32_t kCodeEnd = 0xC00; // the rest of flash holds literal data
constexpr uint32_t kSram = 0x20000000, kBusRam = 0x30000000, kDataSize = 0x400;

enum class Kind {
    Plain,      // no memory, no branch
    ShiftByReg, // Rm holds a shift amount, often 0, 32 or more
    MemReg,     // load/store [Rn, Rm] of `size` bytes
    MemImm,     // load/store [Rn, #imm * size]
    MemSp,      // load/store [SP, #imm * 4]
    Push,
    Pop,
    Multiple, // LDM/STM Rn!, {list}
    AddHigh,  // ADD Rdn, Rm with high registers
    MovHigh,  // MOV Rd, Rm with high registers
    CmpHigh,
    Bx,
    Blx,
    Bl,
    Msr,
    Mrs,
    CondBranch, // conditions 14 and 15 encode UDF and SVC
};

struct Form {
    std::string_view pattern;
    Kind kind;
    unsigned size = 4;
};

const Form kForms[] = {
    {"00000iiiiimmmddd", Kind::Plain},
    {"00001iiiiimmmddd", Kind::Plain},
    {"00010iiiiimmmddd", Kind::Plain},
    {"0001100mmmnnnddd", Kind::Plain},
    {"0001101mmmnnnddd", Kind::Plain},
    {"0001110iiinnnddd", Kind::Plain},
    {"0001111iiinnnddd", Kind::Plain},
    {"00100dddiiiiiiii", Kind::Plain},
    {"00101nnniiiiiiii", Kind::Plain},
    {"00110dddiiiiiiii", Kind::Plain},
    {"00111dddiiiiiiii", Kind::Plain},
    {"0100000000mmmddd", Kind::Plain},
    {"0100000001mmmddd", Kind::Plain},
    {"0100000010mmmddd", Kind::ShiftByReg},
    {"0100000011mmmddd", Kind::ShiftByReg},
    {"0100000100mmmddd", Kind::ShiftByReg},
    {"0100000101mmmddd", Kind::Plain},
    {"0100000110mmmddd", Kind::Plain},
    {"0100000111mmmddd", Kind::ShiftByReg},
    {"0100001000mmmddd", Kind::Plain},
    {"0100001001mmmddd", Kind::Plain},
    {"0100001010mmmddd", Kind::Plain},
    {"0100001011mmmddd", Kind::Plain},
    {"0100001100mmmddd", Kind::Plain},
    {"0100001101mmmddd", Kind::Plain},
    {"0100001110mmmddd", Kind::Plain},
    {"0100001111mmmddd", Kind::Plain},
    {"01000100dmmmmddd", Kind::AddHigh},
    {"01000101nmmmmnnn", Kind::CmpHigh},
    {"01000110dmmmmddd", Kind::MovHigh},
    {"010001110mmmm000", Kind::Bx},
    {"010001111mmmm000", Kind::Blx},
    {"01001dddiiiiiiii", Kind::Plain},
    {"0101000mmmnnnddd", Kind::MemReg, 4},
    {"0101001mmmnnnddd", Kind::MemReg, 2},
    {"0101010mmmnnnddd", Kind::MemReg, 1},
    {"0101011mmmnnnddd", Kind::MemReg, 1},
    {"0101100mmmnnnddd", Kind::MemReg, 4},
    {"0101101mmmnnnddd", Kind::MemReg, 2},
    {"0101110mmmnnnddd", Kind::MemReg, 1},
    {"0101111mmmnnnddd", Kind::MemReg, 2},
    {"01100iiiiinnnddd", Kind::MemImm, 4},
    {"01101iiiiinnnddd", Kind::MemImm, 4},
    {"01110iiiiinnnddd", Kind::MemImm, 1},
    {"01111iiiiinnnddd", Kind::MemImm, 1},
    {"10000iiiiinnnddd", Kind::MemImm, 2},
    {"10001iiiiinnnddd", Kind::MemImm, 2},
    {"10010dddiiiiiiii", Kind::MemSp},
    {"10011dddiiiiiiii", Kind::MemSp},
    {"10100dddiiiiiiii", Kind::Plain},
    {"10101dddiiiiiiii", Kind::Plain},
    {"101100000iiiiiii", Kind::Plain},
    {"101100001iiiiiii", Kind::Plain},
    {"1011001000mmmddd", Kind::Plain},
    {"1011001001mmmddd", Kind::Plain},
    {"1011001010mmmddd", Kind::Plain},
    {"1011001011mmmddd", Kind::Plain},
    {"1011010rrrrrrrrr", Kind::Push},
    {"10110110011i0010", Kind::Plain},
    {"1011101000mmmddd", Kind::Plain},
    {"1011101001mmmddd", Kind::Plain},
    {"1011101011mmmddd", Kind::Plain},
    {"1011110rrrrrrrrr", Kind::Pop},
    {"1011111100000000", Kind::Plain},
    {"1011111100010000", Kind::Plain},
    {"1011111101000000", Kind::Plain},
    {"11000nnnrrrrrrrr", Kind::Multiple},
    {"11001nnnrrrrrrrr", Kind::Multiple},
    {"1101cccciiiiiiii", Kind::CondBranch},
    {"11100iiiiiiiiiii", Kind::Plain},
    {"11110iiiiiiiiiii11111iiiiiiiiiii", Kind::Bl},
    {"111100111000nnnn10001000iiiiiiii", Kind::Msr},
    {"11110011111011111000ddddiiiiiiii", Kind::Mrs},
    {"1111001110111111100011110100iiii", Kind::Plain},
    {"1111001110111111100011110101iiii", Kind::Plain},
    {"1111001110111111100011110110iiii", Kind::Plain},
};

uint32_t field(std::string_view pattern, uint32_t bits, char letter) {
    uint32_t value = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == letter) {
            value = value << 1 | ((bits >> (pattern.size() - 1 - i)) & 1);
        }
    }
    return value;
}

bool validSysm(uint32_t sysm) {
    return sysm <= 3 || (sysm >= 5 && sysm <= 9) || sysm == 16 || sysm == 20;
}

// False for the encodings the architecture leaves unpredictable, and for branches the
// harness cannot steer.
bool predictable(const Form &f, uint32_t bits) {
    uint32_t d = field(f.pattern, bits, 'd'), n = field(f.pattern, bits, 'n');
    uint32_t m = field(f.pattern, bits, 'm'), list = field(f.pattern, bits, 'r');
    switch (f.kind) {
    case Kind::Push:
    case Kind::Pop:
        return list != 0;
    case Kind::Multiple: {
        bool store = (bits >> 11 & 1) == 0;
        uint32_t base = 1u << n;
        return list != 0 && !(store && (list & base) && (list & (base - 1)));
    }
    case Kind::AddHigh:
        return !(d == 15 && (m == 15 || m == 13)) && !(d == 13 && m == 15);
    case Kind::MovHigh:
        return !(d == 13 && m == 15) && !(d == 15 && m == 13);
    case Kind::CmpHigh:
        return !(n < 8 && m < 8) && n != 15 && m != 15;
    case Kind::Bx:
    case Kind::Blx:
        return m != 15 && m != 13; // SP cannot hold an odd code address
    case Kind::Msr:
        return n != 13 && n != 15 && validSysm(field(f.pattern, bits, 'i'));
    case Kind::Mrs:
        return d != 13 && d != 15 && validSysm(field(f.pattern, bits, 'i'));
    case Kind::CondBranch:
        return field(f.pattern, bits, 'c') < 14;
    default:
        return true;
    }
}

class Stream {
  public:
    explicit Stream(uint32_t seed) : rng_(seed) {
        bus_.addMemory(kFlash, kFlashSize, false, true);
        bus_.addMemory(kSram, kDataSize, true, true);
        bus_.addMemory(kBusRam, kDataSize, true, false);
        oracle_.map(kFlash, kFlashSize, false);
        oracle_.map(kSram, kDataSize, true);
        oracle_.map(kBusRam, kDataSize, true);
        lockstep_.compareContents(kSram, kDataSize);
        lockstep_.compareContents(kBusRam, kDataSize);
        lockstep_.compareWrites(kBusRam, kDataSize);
        core_.setFastForward(false);
    }

    // Runs `count` instructions of a fresh random program; "" or the first mismatch.
    std::string round(unsigned count) {
        generateProgram();
        randomizeData();
        core_.reset();
        oracle_.resetSystemState();
        oracle_.codeChanged();
        randomizeRegisters();
        for (unsigned i = 0; i < count; ++i) {
            if (i % 48 == 0) {
                randomizeRegisters();
            }
            steer();
            lockstep_.before();
            core_.run(core_.cycles() + 1);
            // Unicorn also fails when a branch left the program, before fetching there.
            bool failed = oracle_.step() == Oracle::Step::Failed && oracle_.reg(15) < kCodeEnd;
            std::string mismatch = lockstep_.after(failed ? "unicorn failed to execute" : "");
            if (!mismatch.empty()) {
                return mismatch;
            }
            uint32_t pc = core_.reg(15);
            if (pc >= kCodeEnd || !starts_[pc / 2]) {
                setBoth(15, randomStart());
            }
        }
        return "";
    }

  private:
    std::mt19937 rng_;
    TestBus bus_;
    Oracle oracle_;
    Core core_{bus_};
    Translation translation_{core_};
    Lockstep lockstep_{core_, bus_, oracle_};
    std::vector<bool> starts_;
    std::vector<const Form *> forms_; // the form of the instruction starting at each halfword
    std::vector<uint32_t> encodings_;

    uint32_t random(uint32_t below) {
        return std::uniform_int_distribution<uint32_t>(0, below - 1)(rng_);
    }
    uint32_t word() { return uint32_t(rng_()); }

    uint32_t interesting() {
        static constexpr uint32_t kValues[] = {
            0,      1,      2,      31,         32,         33,         0x7F,       0x80,      0xFF,
            0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};
        switch (random(4)) {
        case 0:
            return kValues[random(std::size(kValues))];
        case 1:
            return random(64);
        default:
            return word();
        }
    }

    void setBoth(unsigned n, uint32_t value) {
        core_.setReg(n, value);
        oracle_.setReg(n, value);
    }

    void writeBoth(uint32_t address, uint32_t value) {
        uint32_t base = address & ~(kDataSize - 1);
        std::memcpy(&bus_.memory(base).bytes[address - base], &value, 4);
        oracle_.write(address, &value, 4);
    }

    uint32_t randomStart() {
        for (;;) {
            uint32_t pc = 2 * random(kCodeEnd / 2);
            if (starts_[pc / 2]) {
                return pc;
            }
        }
    }

    void generateProgram() {
        std::vector<uint8_t> &flash = bus_.memory(kFlash).bytes;
        starts_.assign(kFlashSize / 2, false);
        forms_.assign(kFlashSize / 2, nullptr);
        encodings_.assign(kFlashSize / 2, 0);
        uint32_t pc = 0;
        while (pc + 4 <= kCodeEnd) {
            const Form &f = kForms[random(std::size(kForms))];
            unsigned width = unsigned(f.pattern.size());
            uint32_t bits;
            do {
                bits = word();
                if (width == 16) {
                    bits &= 0xFFFF;
                }
                for (unsigned i = 0; i < width; ++i) {
                    uint32_t bit = 1u << (width - 1 - i);
                    if (f.pattern[i] == '0') {
                        bits &= ~bit;
                    } else if (f.pattern[i] == '1') {
                        bits |= bit;
                    }
                }
                if (f.kind == Kind::Bl) { // offsets within the program: J1 = J2 = 1, S from sign
                    int32_t offset = int32_t(random(2048)) * 2 - 2048;
                    uint32_t s = offset < 0;
                    uint32_t imm = uint32_t(offset >> 1) & 0x1FFFFF;
                    bits = 0xF000F800 | s << 26 | ((imm >> 11) & 0x3FF) << 16 | (imm & 0x7FF);
                }
            } while (!predictable(f, bits));
            starts_[pc / 2] = true;
            forms_[pc / 2] = &f;
            encodings_[pc / 2] = bits;
            if (width == 32) {
                bits = bits >> 16 | bits << 16; // first halfword at the lower address
            }
            std::memcpy(&flash[pc], &bits, width / 8);
            pc += width / 8;
        }
        for (uint32_t a = pc; a < kFlashSize; ++a) {
            flash[a] = uint8_t(word());
        }
        oracle_.write(kFlash, flash.data(), kFlashSize);
    }

    void randomizeData() {
        for (uint32_t base : {kSram, kBusRam}) {
            std::vector<uint8_t> &bytes = bus_.memory(base).bytes;
            for (uint8_t &b : bytes) {
                b = uint8_t(word());
            }
            oracle_.write(base, bytes.data(), kDataSize);
        }
    }

    void randomizeRegisters() {
        for (unsigned n = 0; n < 13; ++n) {
            setBoth(n, interesting());
        }
        setBoth(13, kSram + 4 * random(kDataSize / 4));
        setBoth(14, interesting());
        uint32_t nzcv = word() & 0xF0000000;
        core_.setApsr(nzcv);
        oracle_.setApsr(nzcv);
        setBoth(15, randomStart());
    }

    // A word-aligned address in one of the data memories with room for `bytes` bytes.
    uint32_t dataAddress(uint32_t bytes, unsigned align) {
        uint32_t base = random(2) ? kSram : kBusRam;
        return base + align * random((kDataSize - bytes) / align + 1);
    }

    uint32_t codeTarget() { return randomStart() | 1; }

    // Points the operands of the next instruction at valid memory or code.
    void steer() {
        uint32_t pc = core_.reg(15);
        const Form &f = *forms_[pc / 2];
        uint32_t bits = encodings_[pc / 2];
        uint32_t d = field(f.pattern, bits, 'd'), n = field(f.pattern, bits, 'n');
        uint32_t m = field(f.pattern, bits, 'm'), imm = field(f.pattern, bits, 'i');
        uint32_t list = field(f.pattern, bits, 'r');
        unsigned count = unsigned(__builtin_popcount(list));
        switch (f.kind) {
        case Kind::ShiftByReg:
            if (random(2)) {
                setBoth(m, random(3) == 0 ? word() : random(40));
            }
            break;
        case Kind::MemReg: {
            uint32_t target = dataAddress(f.size, n == m ? 2 * f.size : f.size);
            if (n == m) {
                setBoth(n, target / 2);
            } else {
                uint32_t offset = random(2) ? random(64) : -random(64);
                setBoth(m, offset);
                setBoth(n, target - offset);
            }
            break;
        }
        case Kind::MemImm: {
            uint32_t offset = imm * f.size;
            setBoth(n, dataAddress(f.size, f.size) - offset);
            break;
        }
        case Kind::MemSp:
            setBoth(13, dataAddress(4, 4) - imm * 4);
            break;
        case Kind::Push:
            setBoth(13, dataAddress(4 * count, 4) + 4 * count);
            break;
        case Kind::Pop: {
            uint32_t sp = dataAddress(4 * count, 4);
            setBoth(13, sp);
            if (list & 0x100) {
                writeBoth(sp + 4 * (count - 1), codeTarget());
            }
            break;
        }
        case Kind::Multiple:
            setBoth(n, dataAddress(4 * count, 4));
            break;
        case Kind::AddHigh:
            if (d == 15) {
                setBoth(m, (codeTarget() - (pc + 4)) & ~1u);
            } else if (d == 13 && m != 13) {
                setBoth(m, core_.reg(m) & ~3u);
            }
            break;
        case Kind::MovHigh:
            if (d == 15 && m != 15) {
                setBoth(m, codeTarget());
            } else if (d == 13 && m != 13) {
                setBoth(m, core_.reg(m) & ~3u);
            }
            break;
        case Kind::Bx:
        case Kind::Blx:
            setBoth(m, codeTarget());
            break;
        case Kind::Msr:
            if (imm == 8 || imm == 9) {
                setBoth(n, dataAddress(4, 4));
            } else if (imm < 4) { // Unicorn keeps a Q flag, which ARMv6-M does not have
                setBoth(n, core_.reg(n) & ~(1u << 27));
            } else if (imm == 20) { // only SPSEL: Unicorn keeps bits ARMv6-M does not have,
                setBoth(n, core_.reg(n) & 2u); // and the core has no unprivileged Thread mode
            }
            break;
        default:
            break;
        }
    }
};

uint32_t fromEnvironment(const char *name, uint32_t fallback) {
    const char *text = std::getenv(name);
    return text != nullptr ? uint32_t(std::strtoul(text, nullptr, 0)) : fallback;
}

TEST(RandomStream, MatchesUnicornInstructionByInstruction) {
    uint32_t seed = fromEnvironment("ARMV6M_SEED", 0x5EED0001);
    uint32_t total = fromEnvironment("ARMV6M_INSTRUCTIONS", 400000);
    constexpr unsigned kPerRound = 10000;
    Stream stream(seed);
    for (uint32_t done = 0; done < total; done += kPerRound) {
        std::string mismatch = stream.round(kPerRound);
        ASSERT_EQ(mismatch, "") << "seed " << seed << ", round " << done / kPerRound;
    }
}

} // namespace
} // namespace armv6m::test
