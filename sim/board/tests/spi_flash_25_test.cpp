#include "spi_flash_25.h"

#include "spi_bench.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace lpc810board {
namespace {

using Bytes = std::vector<uint8_t>;
using Fault = SpiFlash25::Fault;
constexpr uint8_t kBusy = SpiFlash25::kBusy, kWel = SpiFlash25::kWel;

struct SpiFlash25Test : ::testing::Test {
    std::unique_ptr<SpiBench> bus;
    std::unique_ptr<SpiFlash25> flash;

    SpiFlash25Test() { make({}); }
    void make(SpiFlash25::Config config) {
        // A part listens to its nets for as long as they live: a new one gets new nets.
        flash.reset();
        bus = std::make_unique<SpiBench>();
        config.note = [this](const std::string &n) { bus->notes.push_back(n); };
        flash = std::make_unique<SpiFlash25>(bus->sck, bus->mosi, bus->miso, bus->cs, bus->clock,
                                             std::move(config));
    }

    uint8_t status() { return bus->transfer({0x05, 0})[1]; }
    void writeEnable() { bus->transfer({0x06}); }
    static Bytes withAddress(uint8_t instruction, uint32_t address, Bytes data = {}) {
        data.insert(data.begin(),
                    {instruction, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)});
        return data;
    }
    Bytes read(uint32_t address, size_t n) {
        Bytes in = bus->transfer(withAddress(0x03, address, Bytes(n)));
        return Bytes(in.begin() + 4, in.end());
    }
    void program(uint32_t address, const Bytes &data) {
        writeEnable();
        bus->transfer(withAddress(0x02, address, data));
        bus->wait(SpiFlash25::kPageProgramSeconds);
    }
    static SpiFlash25::Config withFile(std::string path) {
        SpiFlash25::Config c;
        c.file = std::move(path);
        return c;
    }
    static SpiFlash25::Config withFault(Fault fault) {
        SpiFlash25::Config c;
        c.fault = fault;
        return c;
    }
    std::string file(const char *name) {
        std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-" + name;
        std::remove(path.c_str());
        return files_.emplace_back(path);
    }
    ~SpiFlash25Test() {
        flash.reset();
        for (const std::string &f : files_)
            std::remove(f.c_str());
    }

  private:
    std::vector<std::string> files_;
};

TEST_F(SpiFlash25Test, JedecIdAndReadInModes0And3) {
    for (bool mode3 : {false, true}) {
        SCOPED_TRACE(mode3 ? "mode 3" : "mode 0");
        bus->setMode(mode3, mode3);
        program(0x1234, {0xA5, 0x3C});
        EXPECT_EQ(bus->transfer({0x9F, 0, 0, 0}), (Bytes{0xFF, 0xEF, 0x40, 0x16}));
        EXPECT_EQ(read(0x1234, 3), (Bytes{0xA5, 0x3C, 0xFF}));
        // DO is released while the instruction comes in and once /CS is high.
        EXPECT_EQ(bus->miso.state().source, Net::Source::kPulled);
        bus->select();
        bus->word(0x9F, -1, 7);
        EXPECT_EQ(bus->miso.state().source, Net::Source::kPulled);
        bus->deselect();
    }
}

// A read runs on through the pages and rolls over from the top of the array to 0.
TEST_F(SpiFlash25Test, ReadRollsOverAtTheTop) {
    program(0, {0x11});
    program(SpiFlash25::kBytes - 1, {0x22});
    EXPECT_EQ(read(SpiFlash25::kBytes - 2, 3), (Bytes{0xFF, 0x22, 0x11}));
}

TEST_F(SpiFlash25Test, FastReadSkipsADummyByte) {
    program(0x40, {1, 2, 3});
    Bytes in = bus->transfer(SpiFlash25Test::withAddress(0x0B, 0x40, {0x00, 0, 0, 0}));
    EXPECT_EQ(Bytes(in.begin() + 4, in.end()), (Bytes{0xFF, 1, 2, 3}));
}

TEST_F(SpiFlash25Test, StatusRepeatsWhileSelected) {
    writeEnable();
    bus->transfer(withAddress(0x02, 0, {0}));
    bus->select();
    EXPECT_EQ(bus->word(0x05), 0xFF);
    EXPECT_EQ(bus->word(0), kBusy | kWel);
    bus->wait(SpiFlash25::kPageProgramSeconds);
    EXPECT_EQ(bus->word(0), kBusy | kWel); // loaded as the last byte ended, before the wait
    EXPECT_EQ(bus->word(0), 0);            // the program ended while /CS stayed low
    bus->deselect();
}

// The write-enable latch: what sets it, what clears it, and what a write needs of it.
TEST_F(SpiFlash25Test, WriteEnableLatch) {
    const struct {
        const char *what;
        bool enable;         // 06h first
        Bytes instruction;   // then this
        unsigned lastBits;   // bits of its last byte before /CS goes high
        uint8_t statusAfter; // once any program or erase is over
        uint8_t byteAt0x100; // 00h if the program ran
    } rows[] = {
        {"write enable", false, {0x06}, 8, kWel, 0xFF},
        {"write enable cut short", false, {0x06}, 7, 0, 0xFF},
        {"write disable", true, {0x04}, 8, 0, 0xFF},
        {"read leaves it", true, {0x03, 0, 0, 0, 0}, 8, kWel, 0xFF},
        {"program without it", false, {0x02, 0, 1, 0, 0}, 8, 0, 0xFF},
        {"program clears it", true, {0x02, 0, 1, 0, 0}, 8, 0, 0x00},
        {"program cut short", true, {0x02, 0, 1, 0, 0}, 5, 0, 0xFF},
        {"program without data", true, {0x02, 0, 1, 0}, 8, 0, 0xFF},
        {"erase cut short", true, {0x20, 0, 1, 0}, 4, 0, 0xFF},
        {"erase with a byte too many", true, {0x20, 0, 1, 0, 0}, 8, 0, 0xFF},
        {"chip erase with a byte too many", true, {0xC7, 0}, 8, 0, 0xFF},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        make({});
        if (r.enable)
            writeEnable();
        bus->select();
        for (size_t i = 0; i < r.instruction.size(); ++i)
            bus->word(r.instruction[i], -1, i + 1 < r.instruction.size() ? 8 : r.lastBits);
        bus->deselect();
        bus->wait(SpiFlash25::kChipEraseSeconds);
        EXPECT_EQ(status(), r.statusAfter);
        EXPECT_EQ(read(0x100, 1)[0], r.byteAt0x100);
    }
}

// Past the end of a page the address wraps to its start; programming only clears bits.
TEST_F(SpiFlash25Test, PageProgramWrapsAndClearsBits) {
    Bytes data(20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(0xF0 | i);
    program(0x2F8, data); // 8 bytes to the page's end, 12 from 0x200
    EXPECT_EQ(read(0x2F6, 4), (Bytes{0xFF, 0xFF, 0xF0, 0xF1}));
    EXPECT_EQ(read(0x200, 13), (Bytes{0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0xF0, 0xF1,
                                      0xF2, 0xF3, 0xFF}));
    EXPECT_EQ(read(0x300, 1)[0], 0xFF);
    program(0x2F8, {0x0F, 0xFF, 0x00});
    EXPECT_EQ(read(0x2F8, 3), (Bytes{0x00, 0xF1, 0x00}));
    // More than a page: the last 256 bytes sent are the ones that stay.
    Bytes long_(300, 0xFF);
    long_[0] = 0x00; // overwritten by long_[256]
    long_[256] = 0x7F;
    long_[299] = 0x3F; // page offset 43
    program(0x400, long_);
    EXPECT_EQ(read(0x400, 1)[0], 0x7F);
    EXPECT_EQ(read(0x400 + 43, 1)[0], 0x3F);
}

TEST_F(SpiFlash25Test, EraseSizesAndAlignment) {
    const struct {
        Bytes instruction;
        uint32_t first, end; // the range it erases
        double seconds;
    } rows[] = {
        {withAddress(0x20, 0x11234), 0x11000, 0x12000, SpiFlash25::kSectorEraseSeconds},
        {withAddress(0x52, 0x2FFFF), 0x28000, 0x30000, SpiFlash25::kHalfBlockEraseSeconds},
        {withAddress(0xD8, 0x2FFFF), 0x20000, 0x30000, SpiFlash25::kBlockEraseSeconds},
        {{0xC7}, 0, SpiFlash25::kBytes, SpiFlash25::kChipEraseSeconds},
        {{0x60}, 0, SpiFlash25::kBytes, SpiFlash25::kChipEraseSeconds},
    };
    const uint32_t probes[] = {0,       0x10FFF, 0x11000, 0x11FFF, 0x12000,
                               0x1FFFF, 0x20000, 0x2FFFF, 0x30000, SpiFlash25::kBytes - 1};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.instruction[0]);
        make({});
        for (uint32_t a : probes)
            program(a, {0x00});
        writeEnable();
        bus->transfer(r.instruction);
        bus->wait(r.seconds);
        EXPECT_EQ(status(), 0);
        for (uint32_t a : probes)
            EXPECT_EQ(read(a, 1)[0], a >= r.first && a < r.end ? 0xFF : 0x00) << std::hex << a;
    }
}

// BUSY lasts the data sheet's typical time; meanwhile only Read Status is heard.
TEST_F(SpiFlash25Test, BusyForTheTypicalTimeAndDeafMeanwhile) {
    const struct {
        Bytes instruction;
        double seconds;
    } rows[] = {
        {withAddress(0x02, 0x10, {0x00}), SpiFlash25::kPageProgramSeconds},
        {withAddress(0x20, 0x1000), SpiFlash25::kSectorEraseSeconds},
        {withAddress(0xD8, 0x10000), SpiFlash25::kBlockEraseSeconds},
        {withAddress(0x52, 0x8000), SpiFlash25::kHalfBlockEraseSeconds},
        {{0x60}, SpiFlash25::kChipEraseSeconds},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.instruction[0]);
        make({});
        writeEnable();
        double start = bus->clock.now() + SpiBench::kHalfBit * (16 * r.instruction.size() + 1);
        bus->transfer(r.instruction);
        EXPECT_EQ(status(), kBusy | kWel);
        EXPECT_EQ(bus->transfer({0x9F, 0, 0, 0}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
        writeEnable();
        bus->transfer({0x04}); // would clear WEL
        EXPECT_EQ(read(0x10, 1)[0], 0xFF);
        EXPECT_EQ(bus->miso.state().source, Net::Source::kPulled);
        // status() samples the register 8.5 us into its transfer.
        bus->clock.advance(start + r.seconds - 10e-6);
        EXPECT_EQ(status(), kBusy | kWel);
        bus->clock.advance(start + r.seconds);
        EXPECT_EQ(status(), 0);
        // Not heard while busy: the enable before did not count.
        bus->transfer(withAddress(0x02, 0x20, {0x00}));
        bus->wait(SpiFlash25::kPageProgramSeconds);
        EXPECT_EQ(read(0x20, 1)[0], 0xFF);
    }
}

// The file holds each program or erase as it ends, while the part still runs.
TEST_F(SpiFlash25Test, ContentsPersistAcrossInstances) {
    std::string path = file("flash.bin");
    make(withFile(path));
    program(0x123456, {0xDE, 0xAD});
    program(0x5000, {0x00});
    std::ifstream in(path, std::ios::binary);
    in.seekg(0x123456);
    EXPECT_EQ(in.get(), 0xDE);
    in.seekg(0, std::ios::end);
    EXPECT_EQ(size_t(in.tellg()), SpiFlash25::kBytes);
    writeEnable();
    bus->transfer(withAddress(0x20, 0x5000));
    // Cut short during the erase: the programs are in the file, the erase is not.
    make(withFile(path));
    EXPECT_EQ(read(0x123456, 3), (Bytes{0xDE, 0xAD, 0xFF}));
    EXPECT_EQ(read(0x5000, 1)[0], 0x00);
    EXPECT_EQ(status(), 0);
}

TEST_F(SpiFlash25Test, AShortFileIsFilledUpErased) {
    std::string path = file("short.bin");
    std::ofstream(path, std::ios::binary) << "\x01\x02";
    make(withFile(path));
    EXPECT_EQ(read(0, 3), (Bytes{0x01, 0x02, 0xFF}));
    std::ifstream in(path, std::ios::binary);
    Bytes saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(saved.size(), SpiFlash25::kBytes);
    EXPECT_EQ(saved[1], 0x02);
    EXPECT_EQ(saved[2], 0xFF);
    EXPECT_EQ(saved.back(), 0xFF);
}

TEST_F(SpiFlash25Test, FilesItCannotUse) {
    std::string large = file("large.bin");
    std::ofstream(large, std::ios::binary) << std::string(SpiFlash25::kBytes + 1, '\xFF');
    EXPECT_THROW(make(withFile(large)), std::runtime_error);
    EXPECT_THROW(make(withFile(::testing::TempDir() + "no-such-directory/flash.bin")),
                 std::runtime_error);
}

TEST_F(SpiFlash25Test, Faults) {
    make(withFault(Fault::kNoAnswer));
    EXPECT_EQ(bus->transfer({0x9F, 0, 0, 0}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(bus->miso.state().source, Net::Source::kPulled);
    EXPECT_EQ(status(), 0xFF);

    make(withFault(Fault::kStaysBusy));
    program(0, {0x00});
    bus->wait(100);
    EXPECT_EQ(status(), kBusy | kWel);
    EXPECT_EQ(read(0, 1)[0], 0xFF);
}

TEST_F(SpiFlash25Test, AnUnknownInstructionIsNotedOnceAndIgnored) {
    bus->transfer({0x35, 0});
    bus->transfer({0x35, 0});
    EXPECT_EQ(bus->notes,
              (std::vector<std::string>{"W25Q32FV: instruction 35h is not modelled: ignored"}));
    EXPECT_EQ(bus->transfer({0x9F, 0})[1], 0xEF);
}

} // namespace
} // namespace lpc810board
