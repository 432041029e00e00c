/*
 * Saves simulated boards to files in the test's temporary folder and loads them back. The fixture
 * supplies two firmware images and the origin that the saves and loads are made with. The tests
 * cover a round trip, a table of damaged or foreign files with the exact message each must give,
 * paths that cannot be opened or read to an end, and a save that fails over an older file. Where a
 * file is refused before its state is applied, the board must also be unchanged.
 */
#include "simulator.h"
#include "snapshot_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace lpc810sim;

namespace {

const std::string kFirmware = LPC810_FIRMWARE_DIR;

// A file of this process's own, removed with the test.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string &name)
        : path(testing::TempDir() + "snapshot-" + std::to_string(getpid()) + "-" + name) {}
    ~TempFile() { std::remove(path.c_str()); }
    // The stream is a temporary, closed at the end of the statement, so a load that follows finds
    // every byte in the file.
    void write(const std::vector<uint8_t> &bytes) const {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<uint8_t> read() const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

class SnapshotFile : public testing::Test {
  protected:
    // Must stay declared before `origin`, whose initializer reads it: members are initialized in
    // declaration order.
    Image demo = loadImage(kFirmware + "/section-table.elf");
    Image blink = loadImage(kFirmware + "/blink.elf");
    SnapshotOrigin origin = SnapshotOrigin::of(demo, "", 1);
};

TEST_F(SnapshotFile, GivesBackTheStateAndTimeSaved) {
    TempFile file("board.snap");
    Simulator saved(demo), loaded(demo);
    saved.run(0.1);
    saveSnapshot(saved, origin, 0.1, file.path);
    // Exact equality is right here: the time is stored as a 64-bit float, with no rounding through
    // text.
    EXPECT_EQ(loadSnapshot(loaded, origin, file.path), 0.1);
    EXPECT_TRUE(loaded.saveState() == saved.saveState());
}

TEST_F(SnapshotFile, AFileThatCannotBeUsedSaysWhyAndLeavesTheBoardAsItWas) {
    Simulator sim(demo);
    sim.run(0.01);
    std::vector<uint8_t> good = encodeSnapshot({origin, 0.01, sim.saveState()});
    // The state's offset: magic, version, two digests, terminals, time and the state's length make
    // 96 bytes. So header - 9 is byte 87, the last byte of the time, and header + 500 lies 500
    // bytes into the state.
    const size_t header = 8 + 4 + 32 + 32 + 4 + 8 + 8;
    // Each edit works on a copy of `good` and leaves the closing digest as it was.
    auto edited = [&](const std::function<void(std::vector<uint8_t> &)> &edit) {
        std::vector<uint8_t> b = good;
        edit(b);
        return b;
    };
    // Encoded anew, so the digest matches and the origin alone is the reason for refusal.
    auto from = [&](SnapshotOrigin o) { return encodeSnapshot({o, 0.01, sim.saveState()}); };
    SnapshotOrigin withUsart1 = SnapshotOrigin::of(demo, "", 2);
    TempFile board("board.yaml");
    std::ofstream(board.path) << "parts: []\n";
    SnapshotOrigin withBoard = SnapshotOrigin::of(demo, board.path, 1);
    // The messages also fix the order of the checks: ten bytes of text fail on the magic, not as
    // truncated, and a changed version byte is reported as a version although the closing digest
    // no longer matches. The three-byte state comes in a well-formed file, so it fails only once
    // the board reads its fields.
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        std::string error;
    } cases[] = {
        {"empty", {}, "not a snapshot file"},
        {"text", {'p', 'a', 'r', 't', 's', ':', ' ', '[', ']', '\n'}, "not a snapshot file"},
        {"another version", edited([](auto &b) { b[8] = 2; }),
         "format version 2, this lpc810-sim reads version 1"},
        {"cut in its header",
         {good.begin(), good.begin() + 40},
         "truncated: it ends in its header"},
        {"cut in its state",
         {good.begin(), good.end() - 100},
         "truncated: " + std::to_string(good.size() - 100) + " bytes of the " +
             std::to_string(good.size()) + " its header promises"},
        {"a byte more", edited([](auto &b) { b.push_back(0); }), "damaged: 1 bytes after its end"},
        {"a bit of the state flipped", edited([&](auto &b) { b[header + 500] ^= 0x10; }),
         "damaged: its check does not match its contents"},
        {"its time changed", edited([&](auto &b) { b[header - 9] ^= 1; }),
         "damaged: its check does not match its contents"},
        {"another image", from(SnapshotOrigin::of(blink, "", 1)), "saved from another image"},
        {"with a board file", from(withBoard),
         "saved from a board with a board file (--board), this one has none"},
        {"with USART1's terminal", from(withUsart1),
         "saved from a board with terminals on USART0 and USART1 (--serial1), this one has "
         "USART0's terminal only"},
        {"a state of another layout", encodeSnapshot({origin, 0.01, {1, 2, 3}}),
         "does not fit this board: the snapshot ends early"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file("bad.snap");
        file.write(c.bytes);
        Simulator fresh(demo);
        std::vector<uint8_t> before = fresh.saveState();
        try {
            loadSnapshot(fresh, origin, file.path);
            ADD_FAILURE() << "loaded";
        } catch (const SnapshotError &e) {
            EXPECT_EQ(e.what(), c.error);
        }
        // A state that does not fit is found out while it is being loaded, when fields may already
        // be overwritten, so the board is compared for the other errors only.
        if (c.error.rfind("does not fit", 0) != 0) {
            EXPECT_TRUE(fresh.saveState() == before) << "the board changed";
        }
    }
    // The file the table's cases came from loads.
    TempFile file("good.snap");
    file.write(good);
    Simulator fresh(demo);
    loadSnapshot(fresh, origin, file.path);
    EXPECT_TRUE(fresh.saveState() == sim.saveState());
    // Mismatches the other way round.
    EXPECT_EQ(mismatch(origin, withBoard),
              "saved from a board without a board file, this one has one");
    // `withBoard` holds the digest of the earlier text, so rewriting the file gives a second
    // origin that differs in that digest alone.
    std::ofstream(board.path) << "parts: [{type: lm75, pins: {sda: PIO0_2, scl: PIO0_3}}]\n";
    EXPECT_EQ(mismatch(withBoard, SnapshotOrigin::of(demo, board.path, 1)),
              "saved with another board file");
}

TEST_F(SnapshotFile, FilesThatCannotBeOpened) {
    Simulator sim(demo);
    TempFile missing("missing.snap");
    try {
        loadSnapshot(sim, origin, missing.path);
        ADD_FAILURE() << "loaded";
    } catch (const SnapshotError &e) {
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
    try {
        saveSnapshot(sim, origin, 0, testing::TempDir() + "no-such-directory/board.snap");
        ADD_FAILURE() << "saved";
    } catch (const SnapshotError &e) {
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
    EXPECT_THROW(SnapshotOrigin::of(demo, missing.path, 1), SnapshotError);
    try {
        // This device never reaches an end, so the load can return only if reading stops at the
        // size limit.
        loadSnapshot(sim, origin, "/dev/zero");
        ADD_FAILURE() << "loaded";
    } catch (const SnapshotError &e) {
        EXPECT_STREQ(e.what(), "larger than any snapshot (16 MiB)");
    }
}

TEST_F(SnapshotFile, AFailedSaveLeavesTheOlderFile) {
    TempFile file("older.snap");
    Simulator sim(demo);
    saveSnapshot(sim, origin, 0, file.path);
    std::vector<uint8_t> older = file.read();
    // The partial file's place taken by a directory: the write fails before the rename.
    std::string partial = file.path + ".partial";
    // The save has to use this very name for its partial file; under another name it would succeed
    // and the test would fail.
    ASSERT_EQ(mkdir(partial.c_str(), 0700), 0);
    sim.run(0.01);
    // Not an ASSERT, so that the directory is removed even when this fails. The save is of a later
    // time than the first, so unchanged bytes below show that the older file stayed.
    EXPECT_THROW(saveSnapshot(sim, origin, 0.01, file.path), SnapshotError);
    rmdir(partial.c_str());
    EXPECT_EQ(file.read(), older);
}

} // namespace
