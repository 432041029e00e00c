/*
 * Executes one generated program on the simulated board by different routes and reduces each run
 * to a State, so that two runs can be compared field by field. runDirect drives the simulator in
 * process, in one go or in random time slices, while runGdb drives it through the remote protocol
 * server over a loopback socket, with steps, breakpoints, watchpoints and steps back. Both start
 * from a Board, which collects pin changes during the run, and read registers, counters, SRAM and
 * peripheral words once it has stopped. difference then names the first field in which two States
 * disagree.
 */
#include "runs.h"

#include "board_target.h"
#include "packet.h"
#include "server.h"
#include "simulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <random>

namespace diff {

namespace {

using lpc810sim::Simulator;

constexpr uint32_t kSram = 0x10000000, kSramSize = 0x400;
constexpr uint32_t kSystCsr = 0xE000E010, kPin0 = 0xA0002100, kFlashCfg = 0x40040010;

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", (unsigned long long)value);
    return text;
}

// A board with the way's settings that notes every pin change.
struct Board {
    Simulator sim;
    State state;
    explicit Board(const Program &program, Way way) : sim(program.image) {
        sim.setTranslation(way.translated);
        sim.setFastForward(way.fastForward);
        // The callback keeps a pointer to this Board, so a Board must stay at one address for as
        // long as its simulator can run.
        sim.chip().pins().onChange(
            [this](const lpc810sim::PinChange &c) { state.changes.push_back(c); });
    }
    // The words "at the end" are also what runGdb stores for a good run, and difference compares
    // these texts literally, so both places have to change together.
    std::string ended(Simulator::Result result, uint32_t end) {
        uint32_t pc = sim.core().reg(15);
        switch (result) {
        case Simulator::Result::Break:
            return pc == end ? "at the end" : "at a breakpoint at " + hex(pc);
        case Simulator::Result::Reached:
            return "still running at " + hex(pc) + " after the time limit";
        case Simulator::Result::Stopped:
            return "stopped at " + hex(pc) + ": " + sim.exitReason().value_or("");
        default:
            return "stopped at " + hex(pc) + " (result " + std::to_string(int(result)) + ")";
        }
    }
};

// Gives 0 when debugRead leaves value untouched, since its result isn't looked at.
uint32_t debugWord(Simulator &sim, uint32_t address) {
    uint32_t value = 0;
    sim.core().debugRead(address, 4, value);
    return value;
}

// A client of the remote protocol, without acknowledgements once the server agrees.
class Client {
  public:
    // A failure here is only recorded in failed_; later requests then return "" at once. The ten
    // second receive timeout turns a server that never answers into a failure instead of a hang.
    explicit Client(uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        timeval timeout{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            failed_ = "cannot connect";
    }
    ~Client() { ::close(fd_); }
    const std::string &failed() const { return failed_; }

    // The reply to `payload`; console output ('O' packets) goes to `console`.
    std::string request(const std::string &payload, std::string *console = nullptr) {
        if (!failed_.empty())
            return "";
        std::string framed = gdb::frame(payload);
        // MSG_NOSIGNAL makes a closed connection an error return rather than a SIGPIPE that would
        // end the process. A partial send counts as a failure too.
        if (::send(fd_, framed.data(), framed.size(), MSG_NOSIGNAL) != ssize_t(framed.size())) {
            failed_ = "send failed";
            return "";
        }
        for (;;) {
            std::string reply = packet();
            // "OK" also starts with 'O', so it has to be told apart from console output: "O4869"
            // adds "Hi" to the console and the loop reads on, while "OK" is returned as the reply.
            if (reply.size() > 1 && reply[0] == 'O' && reply != "OK") {
                if (console)
                    *console += gdb::fromHex(reply.substr(1)).value_or("");
                continue;
            }
            return reply;
        }
    }

  private:
    int fd_;
    std::string failed_;
    // Bytes received but not yet consumed. One recv can bring several packets or part of one, so
    // what is left over must survive until the next call.
    std::string buffered_;

    char next() {
        if (buffered_.empty()) {
            char buffer[4096];
            ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                failed_ = "connection closed or timed out";
                // The '#' ends a payload that is being collected; the loops in packet also check
                // failed_, so neither spins on a dead connection.
                return '#';
            }
            buffered_.assign(buffer, size_t(n));
        }
        char c = buffered_.front();
        buffered_.erase(0, 1);
        return c;
    }
    // Skips everything up to '$', which drops stray acknowledgements, collects up to '#', then
    // consumes the two checksum digits without checking them: "$OK#9a" gives "OK".
    std::string packet() {
        char c;
        while (failed_.empty() && (c = next()) != '$') {
        }
        std::string payload;
        while (failed_.empty() && (c = next()) != '#')
            payload += c;
        next();
        next();
        return failed_.empty() ? payload : "";
    }
};

} // namespace

std::string Way::name() const {
    return std::string(translated ? "translated" : "interpreted") +
           (fastForward ? ", fast-forward" : ", stepping");
}

// With cuts at 0 the program runs in one call; otherwise cuts seeds the slice lengths. When
// reloaded is set, each slice that ends on its time limit is followed by a move to a fresh Board
// with those settings, so way governs only the first slice.
State runDirect(const Program &program, Way way, uint32_t cuts, std::optional<Way> reloaded) {
    auto board = std::make_unique<Board>(program, way);
    // Counts at the start, subtracted at the end. They come from the first Board even when later
    // ones replace it, so the comparison relies on the saved state carrying the counters along.
    uint64_t cycles = board->sim.core().cycles(), instructions = board->sim.core().instructions();
    Simulator::Result result;
    if (cuts == 0) {
        result = board->sim.run(kTimeLimit, program.end);
    } else {
        std::mt19937 rng(cuts);
        do { // up to a few thousand cycles at a time
            Simulator &sim = board->sim;
            // Picks a range of 16 or 4000 first, then a length within it, so about half the slices
            // are very short. A remainder of 11 means 12 cycles, divided by the clock rate to give
            // seconds.
            double slice = double(1 + rng() % (rng() % 2 ? 16 : 4000)) / sim.chip().timebase().hz();
            // The limit passed to run is a point in simulated time, not a duration, hence the
            // current time plus the slice, capped at kTimeLimit.
            result = sim.run(std::min(kTimeLimit, sim.seconds() + slice), program.end);
            if (reloaded && result == Simulator::Result::Reached) {
                auto fresh = std::make_unique<Board>(program, *reloaded);
                fresh->sim.loadState(sim.saveState());
                // The change list belongs to the Board and not to the simulator, so it is handed
                // over separately. Doing it after loadState also discards anything the callback
                // noted during the load.
                fresh->state.changes = std::move(board->state.changes);
                // This destroys the old Board and leaves the reference sim dangling, which is why
                // the loop condition goes through board again.
                board = std::move(fresh);
            }
        } while (result == Simulator::Result::Reached && board->sim.seconds() < kTimeLimit);
    }
    Simulator &sim = board->sim;
    State &s = board->state;
    s.end = board->ended(result, program.end);
    for (unsigned r = 0; r < 16; ++r)
        s.r[r] = sim.core().reg(r);
    s.xpsr = sim.core().xpsr();
    s.cycles = sim.core().cycles() - cycles;
    s.instructions = sim.core().instructions() - instructions;
    for (uint32_t at = 0; at < kSramSize; at += 4) {
        uint32_t word = debugWord(sim, kSram + at);
        // Lowest byte first, the order in which runGdb receives memory: 0x11223344 is stored as 44
        // 33 22 11.
        for (unsigned i = 0; i < 4; ++i)
            s.sram.push_back(uint8_t(word >> (8 * i)));
    }
    s.pin0 = debugWord(sim, kPin0);
    for (unsigned i = 0; i < 3; ++i)
        s.sysTick[i] = debugWord(sim, kSystCsr + 4 * i);
    s.flashCfg = debugWord(sim, kFlashCfg);
    return s;
}

std::string Session::describe() const {
    std::string text = std::to_string(steps) + " steps";
    // No point is the value 0, not the character '0', which means a breakpoint. Any other
    // character is taken as the watchpoint type, so '2' prints as "Z2".
    if (point != 0) {
        text += point == '0' ? ", a breakpoint at "
                             : ", a watchpoint (Z" + std::string(1, point) + ") at ";
        text += hex(address) + " for " + std::to_string(hits) + " stops, " +
                std::to_string(stepsAtStop) + " steps at each";
    }
    if (back != 0)
        text += ", " + std::to_string(back) + " steps back" +
                (point != 0 ? " and a continue back" : "");
    return text;
}

// The server runs on its own thread and uses board, target and quit by reference, while this
// thread plays the debugger. Pin changes reach the State from the simulator's callback; the other
// fields are filled from replies.
State runGdb(const Program &program, Way way, const Session &session) {
    Board board(program, way);
    State &s = board.state;
    gdb::BoardTarget target(board.sim, {kTimeLimit, nullptr, nullptr, nullptr});
    // Port 0 lets the system pick a free port, which the client then asks for, so parallel runs
    // don't collide.
    gdb::Server server(0);
    std::atomic<bool> quit{false};
    auto served = std::async(std::launch::async,
                             [&] { return server.serve(target, [&] { return quit.load(); }); });
    {
        Client client(server.port());
        // Splits a hex reply into groups of eight digits and pads with zeros up to count, so
        // callers can index the result even after an empty reply. Twenty digits with a count of 3
        // give two parsed words and a 0.
        auto words = [](const std::string &hex, size_t count) {
            std::vector<uint32_t> out;
            for (size_t at = 0; at + 8 <= hex.size() && out.size() < count; at += 8)
                out.push_back(gdb::parseWord(hex.substr(at, 8)).value_or(0));
            out.resize(count);
            return out;
        };
        auto memory = [&](uint32_t address, uint32_t length) {
            char args[32];
            std::snprintf(args, sizeof args, "m%x,%x", unsigned(address), unsigned(length));
            return gdb::fromHex(client.request(args)).value_or("");
        };
        client.request("QStartNoAckMode");
        // From here on this text doubles as the flag that nothing has gone wrong: later stages act
        // only while it stands, so the first failure is the one reported.
        s.end = "at the end";
        std::string console;
        std::string reply = "T05";
        // The register number is in hex, so "pf" reads r15.
        auto pc = [&] { return words(client.request("pf"), 1)[0]; };
        auto atEnd = [&] { return pc() == program.end; };
        // Single steps, none in main's last block: a step onto the end would stop before the
        // interrupts that the instruction before it lets in are taken.
        const uint32_t last = program.marks.empty() ? program.end : program.marks.back();
        auto step = [&](unsigned count) {
            for (unsigned i = 0; i < count && s.end == "at the end"; ++i) {
                // Asked before each step, so fewer than count steps may be taken. Code above
                // program.end is still stepped.
                if (uint32_t at = pc(); at >= last && at <= program.end)
                    break;
                reply = client.request("s");
                if (!reply.starts_with("T05"))
                    s.end = "step " + std::to_string(i) + " gave " + reply;
            }
        };
        step(session.steps);
        // Sets ('Z') or removes ('z') a point: type '2' at 0x10000010 with length 4 sends
        // "Z2,10000010,4".
        auto point = [&](char z, char type, uint32_t address, unsigned length) {
            char text[40];
            std::snprintf(text, sizeof text, "%c%c,%x,%x", z, type, unsigned(address), length);
            if (s.end == "at the end" && client.request(text) != "OK")
                s.end = std::string("refused: ") + text;
        };
        // Stays set for the whole session, so a forward continue stops here at the latest.
        point('Z', '0', program.end, 2);
        if (session.point != 0) {
            unsigned length = session.point == '0' ? 2 : 4;
            point('Z', session.point, session.address, length);
            for (unsigned i = 0; i < session.hits && s.end == "at the end" && !atEnd(); ++i) {
                reply = client.request("c", &console);
                if (!reply.starts_with("T05"))
                    s.end = "continue gave " + reply + " " + console;
                step(session.stepsAtStop);
            }
        }
        // Going back and running forward again can append the same pin change twice, so the list
        // is compared only for sessions without steps back.
        s.changesInOrder = session.back == 0;
        // Steps back, and as many forward again stand where they began (a watchpoint would stop
        // a step forward), then back again.
        auto where = [&] {
            std::string text;
            client.request("qRcmd," + gdb::toHex("cycles"), &text);
            return client.request("g") + text;
        };
        std::string began = session.back != 0 ? where() : "";
        unsigned back = 0;
        // Ends with back holding the steps actually made: if the third request reports the
        // beginning of the log, back is 2, and the loops below replay just those.
        for (; back < session.back && s.end == "at the end"; ++back)
            if (reply = client.request("bs"); !reply.starts_with("T05"))
                s.end = "step back " + std::to_string(back) + " gave " + reply;
            else if (reply.find("replaylog:begin") != std::string::npos)
                break;
        // True for no point (0), '0' and '1', which leaves out the watchpoint types from '2' up.
        if (session.point < '2' && back != 0 && s.end == "at the end") {
            for (unsigned i = 0; i < back; ++i)
                client.request("s");
            if (where() != began)
                s.end = std::to_string(back) + " steps back and forward again stand elsewhere";
            for (unsigned i = 0; i < back; ++i)
                client.request("bs");
        }
        if (session.point != 0) {
            unsigned length = session.point == '0' ? 2 : 4;
            if (session.back != 0 && s.end == "at the end" &&
                !(reply = client.request("bc")).starts_with("T05"))
                s.end = "continue back gave " + reply;
            // Removed before the final continue, which would otherwise stop at it instead of at
            // the end.
            point('z', session.point, session.address, length);
        }
        if (s.end == "at the end" && !atEnd())
            reply = client.request("c", &console);
        // Sixteen core registers followed by xPSR.
        std::vector<uint32_t> regs = words(client.request("g"), 17);
        for (unsigned r = 0; r < 16; ++r)
            s.r[r] = regs[r];
        s.xpsr = regs[16];
        // reply is that of the last run command, and its initial "T05" covers a session that
        // needed none. A stop anywhere but the end counts as a failure.
        if (s.end == "at the end" && (!reply.starts_with("T05") || s.r[15] != program.end))
            s.end = "continue gave " + reply + " " + console;
        std::string text;
        client.request("qRcmd," + gdb::toHex("cycles"), &text);
        unsigned long long cycles = 0, instructions = 0;
        std::sscanf(text.c_str(), "cycles: %llu instructions: %llu", &cycles, &instructions);
        s.cycles = cycles;
        s.instructions = instructions;
        std::string sram = memory(kSram, kSramSize);
        s.sram.assign(sram.begin(), sram.end());
        // Memory arrives as raw bytes and is turned back into hex so that words can do the byte
        // order conversion.
        std::vector<uint32_t> sysTick = words(gdb::toHex(memory(kSystCsr, 12)), 3);
        std::copy(sysTick.begin(), sysTick.end(), s.sysTick);
        s.pin0 = words(gdb::toHex(memory(kPin0, 4)), 1)[0];
        s.flashCfg = words(gdb::toHex(memory(kFlashCfg, 4)), 1)[0];
        client.request("D");
        // Checked last because any request above may have failed; the earlier outcome is kept in
        // brackets.
        if (!client.failed().empty())
            s.end = "debugger: " + client.failed() + " (" + s.end + ")";
    }
    // The client's scope has closed its socket by now. The wait must come before the return, as
    // the server thread still uses locals of this function.
    quit = true;
    served.wait();
    return s;
}

// Returns "" for equal runs, otherwise only the first mismatch, a's value before b's. The way a
// run ended comes first, since a different end usually explains the differences after it.
std::string difference(const State &a, const State &b) {
    if (a.end != b.end)
        return "end: " + a.end + " / " + b.end;
    for (unsigned r = 0; r < 16; ++r) {
        if (a.r[r] != b.r[r]) {
            std::string name = "r"; // appended: GCC 12 warns wrongly about "r" + std::string
            name += std::to_string(r);
            return name + ": " + hex(a.r[r]) + " / " + hex(b.r[r]);
        }
    }
    if (a.xpsr != b.xpsr)
        return "xpsr: " + hex(a.xpsr) + " / " + hex(b.xpsr);
    if (a.cycles != b.cycles || a.instructions != b.instructions) {
        return "cycles " + std::to_string(a.cycles) + " / " + std::to_string(b.cycles) +
               ", instructions " + std::to_string(a.instructions) + " / " +
               std::to_string(b.instructions);
    }
    if (a.sram != b.sram) {
        // Sizes can differ when a debugger read came back short; settling that first keeps the
        // index below valid for both.
        if (a.sram.size() != b.sram.size())
            return "SRAM read: " + std::to_string(a.sram.size()) + " / " +
                   std::to_string(b.sram.size()) + " bytes";
        for (size_t i = 0; i < a.sram.size(); ++i) {
            if (a.sram[i] != b.sram[i])
                return "SRAM at " + hex(kSram + i) + ": " + hex(a.sram[i]) + " / " + hex(b.sram[i]);
        }
    }
    if (a.pin0 != b.pin0)
        return "PIN0: " + hex(a.pin0) + " / " + hex(b.pin0);
    // The longer list sets the count, so an extra change on one side shows up against "none". A
    // count of 0 skips the comparison when either run's list is out of order.
    size_t changes =
        a.changesInOrder && b.changesInOrder ? std::max(a.changes.size(), b.changes.size()) : 0;
    for (size_t i = 0; i < changes; ++i) {
        auto text = [&](const std::vector<lpc810sim::PinChange> &changes) {
            if (i >= changes.size())
                return std::string("none");
            char line[64];
            std::snprintf(line, sizeof line, "PIO0_%u to %d at %.9f s", changes[i].pin,
                          int(changes[i].level), changes[i].seconds);
            return std::string(line);
        };
        const auto &x = a.changes, &y = b.changes;
        // Times are compared exactly, without a tolerance, so a mismatch may be smaller than the
        // nine decimals printed.
        if (i >= x.size() || i >= y.size() || x[i].pin != y[i].pin || x[i].level != y[i].level ||
            x[i].seconds != y[i].seconds)
            return "pin change " + std::to_string(i) + ": " + text(x) + " / " + text(y);
    }
    static const char *const kSysTick[] = {"SYST_CSR", "SYST_RVR", "SYST_CVR"};
    for (unsigned i = 0; i < 3; ++i) {
        if (a.sysTick[i] != b.sysTick[i])
            return std::string(kSysTick[i]) + ": " + hex(a.sysTick[i]) + " / " + hex(b.sysTick[i]);
    }
    if (a.flashCfg != b.flashCfg)
        return "FLASHCFG: " + hex(a.flashCfg) + " / " + hex(b.flashCfg);
    return "";
}

} // namespace diff
