/*
 * Turns one GDB remote payload into calls on the target and the payloads that answer it. The
 * dispatcher chooses by first letter, then by name, and arguments are parsed before the target is
 * touched, so a malformed packet changes nothing there. Commands that run or step the board end in
 * stopped(), which queues console text ahead of the stop reply and remembers that reply for '?'.
 * Some state lasts between packets: qSupported must come before breakpoint stops can be named, and
 * vFlashDone acts only after a flash erase or write.
 */
#include "protocol.h"

#include "packet.h"
#include "target_xml.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace gdb {
namespace {

// PacketSize is in hex and must agree with kPacketSize (0x1000, 4096 bytes). The list has no
// trailing semicolon because supported() may append more features that start with one.
constexpr std::string_view kSupported = "PacketSize=1000;qXfer:features:read+;"
                                        "qXfer:memory-map:read+;swbreak+;hwbreak+;"
                                        "vContSupported+;QStartNoAckMode+";
constexpr unsigned kSp = 13, kLr = 14, kPc = 15;
// Text per console packet: 'O' and two hex digits a byte fit the packet size.
constexpr size_t kConsoleChunk = (Protocol::kPacketSize - 1) / 2;

// Both fields use the full 32 bits, so address plus length can need 33; code that adds them widens
// to 64 bits first.
struct Range {
    uint32_t address, length;
};

// "ADDR,LENGTH".
std::optional<Range> parseRange(std::string_view args) {
    size_t comma = args.find(',');
    if (comma == args.npos)
        return std::nullopt;
    // Both numbers are hex: "100,20" gives address 256 and length 32.
    auto address = parseNumber(args.substr(0, comma));
    auto length = parseNumber(args.substr(comma + 1));
    if (!address || !length)
        return std::nullopt;
    return Range{*address, *length};
}

// There is one thread: -1 (all), 0 (any) and 1 name it.
bool ourThread(std::string_view id) {
    auto n = parseNumber(id);
    // "-1" is compared as text because parseNumber takes hex digits only and would reject the
    // minus sign.
    return id == "-1" || (n && *n <= 1);
}

// Text for the GDB console, as hex in 'O' packets.
void console(std::string_view text, std::vector<std::string> &packets) {
    // Long text is split at 2047 bytes, so a full packet is 1 + 4094 = 4095 characters. Empty text
    // queues no packet at all.
    for (size_t at = 0; at < text.size(); at += kConsoleChunk) {
        std::string packet = "O";
        packet += toHex(text.substr(at, kConsoleChunk));
        packets.push_back(std::move(packet));
    }
}

std::string hexByte(unsigned value) {
    return toHex(std::string(1, char(value)));
}

} // namespace

// Letters handled in the switch return from there; the rest fall through to the name tests below
// it. A command that matches nothing gets the empty payload, which tells GDB that it is not
// supported. `interrupted` is handed on only to commands that can run the board.
Protocol::Reply Protocol::handle(std::string_view packet,
                                 const std::function<bool()> &interrupted) {
    if (packet.empty())
        return {{""}};
    const std::string_view args = packet.substr(1);
    switch (packet[0]) {
    case '?':
        return {{lastStop_}};
    case 'g': {
        std::string all;
        for (unsigned n = 0; n < Target::kRegisters; ++n)
            all += hexWord(target_.readRegister(n));
        return {{all}};
    }
    case 'G': {
        std::vector<uint32_t> values;
        // The values are collected first and written only when the packet holds exactly eight
        // digits for each register, so a short, long or non-hex packet leaves all registers as
        // they were.
        for (size_t at = 0; at + 8 <= args.size() && values.size() < Target::kRegisters; at += 8) {
            auto value = parseWord(args.substr(at, 8));
            if (!value)
                break;
            values.push_back(*value);
        }
        if (values.size() != Target::kRegisters || args.size() != 8 * Target::kRegisters)
            return {{"E01"}};
        for (unsigned n = 0; n < Target::kRegisters; ++n)
            target_.writeRegister(n, values[n]);
        return {{"OK"}};
    }
    case 'p': {
        auto n = parseNumber(args);
        if (!n || *n >= Target::kRegisters)
            return {{"E01"}};
        return {{hexWord(target_.readRegister(*n))}};
    }
    case 'P': {
        size_t equals = args.find('=');
        auto n = parseNumber(args.substr(0, equals));
        // Without '=' the register number is parsed from the whole argument, but the missing value
        // still makes the reply E01.
        auto value = equals == args.npos ? std::nullopt : parseWord(args.substr(equals + 1));
        if (!n || *n >= Target::kRegisters || !value)
            return {{"E01"}};
        target_.writeRegister(*n, *value);
        return {{"OK"}};
    }
    case 'm':
        return {{readMemory(args)}};
    case 'M':
    case 'X':
        return {{writeMemory(args, packet[0] == 'X')}};
    case 'c':
    case 's':
        return resume(packet[0], args, interrupted);
    case 'C':
    case 'S': {
        // The signal is not delivered: the chip has none. An address may follow it.
        size_t semicolon = args.find(';');
        // Maps 'C' to 'c' and 'S' to 's'. For "C05;100" the signal 05 is skipped and "100" becomes
        // the address to go on from.
        return resume(char(packet[0] - 'A' + 'a'),
                      semicolon == args.npos ? "" : args.substr(semicolon + 1), interrupted);
    }
    case 'Z':
    case 'z':
        return {{point(packet)}};
    case 'b':
        if (args == "s" || args == "c") {
            // No stop from the target means that it could not go back, which is reported as an
            // error and leaves lastStop_ alone.
            std::optional<Stop> stop =
                args == "s" ? target_.stepBack() : target_.resumeBack(interrupted);
            return stop ? stopped(*stop) : Reply{{"E01"}};
        }
        return {{""}};
    case 'D':
        return {{"OK"}, Next::Detach};
    case 'k':
        return {{}, Next::Kill};
    case '!':
        extended_ = true;
        return {{"OK"}};
    case 'H':
        // The first argument character names the kind of operation and is skipped: "Hg0" checks
        // thread "0".
        return {{args.size() > 1 && ourThread(args.substr(1)) ? "OK" : "E01"}};
    case 'T':
        return {{ourThread(args) ? "OK" : "E01"}};
    }

    if (packet.starts_with("qSupported"))
        return {{supported(packet.substr(10))}};
    // This test must precede the shorter prefix below it, which answers E00 for any other document
    // name.
    if (packet.starts_with("qXfer:features:read:target.xml:"))
        return {{document(kTargetXml, packet.substr(31))}};
    if (packet.starts_with("qXfer:features:read:"))
        return {{"E00"}};
    if (packet.starts_with("qXfer:memory-map:read::"))
        return {{document(kMemoryMapXml, packet.substr(23))}};
    if (packet.starts_with("vFlashErase:"))
        return {{flashErase(packet.substr(12))}};
    if (packet.starts_with("vFlashWrite:"))
        return {{flashWrite(packet.substr(12))}};
    if (packet == "vFlashDone")
        return {{flashDone()}};
    // 1 says the server was attached to something already running, so GDB detaches by default when
    // it quits instead of killing it.
    if (packet.starts_with("qAttached"))
        return {{"1"}};
    if (packet == "qC")
        return {{"QC1"}};
    if (packet == "qfThreadInfo")
        return {{"m1"}};
    if (packet == "qsThreadInfo")
        return {{"l"}};
    if (packet.starts_with("qRcmd,"))
        return monitor(packet.substr(6));
    if (packet == "QStartNoAckMode")
        return {{"OK"}, Next::NoAck};
    if (packet == "vCont?")
        return {{"vCont;c;C;s;S;t"}};
    // One character less than the prefix is cut, so the list keeps its leading semicolon, as
    // vCont() expects.
    if (packet.starts_with("vCont;"))
        return vCont(packet.substr(5), interrupted);
    // In extended mode (target extended-remote) a kill leaves the server for the next run, and a
    // run is the chip's reset: its stop reply has GDB read the new registers.
    if (packet.starts_with("vKill"))
        return {{"OK"}, extended_ ? Next::Serve : Next::Kill};
    // Outside extended mode this falls through to the empty reply.
    if (packet.starts_with("vRun;") && extended_) {
        target_.reset();
        return stopped(Stop{Stop::Kind::Halted, 5, 0, 0, {}});
    }
    return {{""}};
}

// Builds the reply for a stop. An ended run gives "W" with the exit code and is not stored in
// lastStop_. Other stops give "T", the signal, the reason and then SP, LR and PC, which saves GDB
// from asking for them.
Protocol::Reply Protocol::stopped(const Stop &stop) {
    Reply reply;
    console(stop.message, reply.packets);
    if (stop.kind == Stop::Kind::Ended) {
        std::string exited = "W";
        exited += hexByte(stop.exitCode);
        reply.packets.push_back(exited);
        reply.next = Next::Ended;
        return reply;
    }
    std::string packet = "T";
    packet += hexByte(stop.signal);
    packet += stopReason(stop);
    for (unsigned n : {kSp, kLr, kPc}) {
        packet += hexByte(n);
        packet += ':';
        // Number in hex, value least significant byte first: PC at 0x100 is sent as
        // "0f:00010000;".
        packet += hexWord(target_.readRegister(n));
        packet += ';';
    }
    // Stored without the console text, so '?' repeats the stop but not the message.
    lastStop_ = packet;
    reply.packets.push_back(std::move(packet));
    return reply;
}

std::string Protocol::stopReason(const Stop &stop) const {
    // The longest text, "awatch:ffffffff;", takes 17 bytes with its terminator.
    char text[24];
    switch (stop.kind) {
    case Stop::Kind::Breakpoint:
        // Hardware is looked up first, so an address in both sets is named hwbreak. A reason is
        // left out unless the client offered the feature in qSupported.
        if (hardware_.contains(target_.readRegister(kPc)))
            return reportHwbreak_ ? "hwbreak:;" : "";
        return reportSwbreak_ ? "swbreak:;" : "";
    case Stop::Kind::Start:
        return "replaylog:begin;";
    case Stop::Kind::Watchpoint:
        std::snprintf(text, sizeof text, "%s:%x;",
                      stop.watch == 'r'   ? "rwatch"
                      : stop.watch == 'a' ? "awatch"
                                          : "watch",
                      unsigned(stop.address));
        return text;
    default:
        return "";
    }
}

std::string Protocol::readMemory(std::string_view args) {
    auto range = parseRange(args);
    if (!range)
        return "E01";
    // As much as fits a reply, and not past the end of the address space.
    size_t length =
        std::min<uint64_t>({range->length, kPacketSize / 2, (uint64_t(1) << 32) - range->address});
    std::string data(length, '\0');
    auto *bytes = reinterpret_cast<uint8_t *>(data.data());
    if (!target_.readMemory(range->address, bytes, length)) {
        // A read may stop short: return what precedes the first byte that cannot be read.
        size_t readable = 0;
        // Reads again byte by byte, because the failed block read does not tell where it failed.
        while (readable < length &&
               target_.readMemory(range->address + uint32_t(readable), bytes + readable, 1))
            ++readable;
        if (readable == 0)
            return "E01";
        data.resize(readable);
    }
    return toHex(data);
}

std::string Protocol::writeMemory(std::string_view args, bool binary) {
    size_t colon = args.find(':');
    auto range = parseRange(args.substr(0, colon));
    if (!range || colon == args.npos)
        return "E01";
    auto data = binary ? unescapeBinary(args.substr(colon + 1)) : fromHex(args.substr(colon + 1));
    // The length is compared after decoding, so escape bytes in binary data do not count towards
    // it.
    if (!data || data->size() != range->length)
        return "E01";
    if (data->empty())
        return "OK"; // GDB probes X with a zero-length write
    auto *bytes = reinterpret_cast<const uint8_t *>(data->data());
    return target_.writeMemory(range->address, bytes, data->size()) ? "OK" : "E01";
}

// Handles "Z0,100,2" and its 'z' counterpart: the digit is the point type, then come address and
// length. A type outside 0 to 4 gets the empty reply for unsupported, while bad arguments get E01.
std::string Protocol::point(std::string_view packet) {
    if (packet.size() < 2 || packet[1] < '0' || packet[1] > '4')
        return "";
    if (packet.size() < 3 || packet[2] != ',')
        return "E01";
    auto range = parseRange(packet.substr(3));
    if (!range)
        return "E01";
    auto type = Target::Point(packet[1] - '0');
    bool insert = packet[0] == 'Z';
    bool done = insert ? target_.insertPoint(type, range->address, range->length)
                       : target_.removePoint(type, range->address, range->length);
    // Addresses are recorded only once the target has agreed, so that stopReason() does not name a
    // breakpoint the target refused. Watchpoints are not recorded; their stops carry their own
    // address.
    if (done && type <= Target::Point::Hardware) {
        auto &addresses = type == Target::Point::Software ? software_ : hardware_;
        if (insert)
            addresses.insert(range->address);
        else
            addresses.erase(range->address);
    }
    return done ? "OK" : "E01";
}

Protocol::Reply Protocol::vCont(std::string_view actions,
                                const std::function<bool()> &interrupted) {
    // ";action[:thread]" repeated; the first one for our thread applies.
    while (!actions.empty()) {
        // Drops the semicolon, then the action, so each pass shortens the list. With ";s:2;c",
        // "s:2" is for another thread and is skipped, and "c" applies.
        actions.remove_prefix(1);
        std::string_view action = actions.substr(0, actions.find(';'));
        actions.remove_prefix(action.size());
        size_t colon = action.find(':');
        if (colon != action.npos && !ourThread(action.substr(colon + 1)))
            continue;
        action = action.substr(0, colon);
        // Three characters are the letter and two signal digits, as in "C05"; the signal is
        // dropped.
        if (action == "c" || (action.size() == 3 && action[0] == 'C'))
            return resume('c', "", interrupted);
        if (action == "s" || (action.size() == 3 && action[0] == 'S'))
            return resume('s', "", interrupted);
        if (action == "t")
            return stopped(Stop{Stop::Kind::Halted, 0, 0, 0, {}});
        return {{"E01"}};
    }
    // Reached when no action was for our thread.
    return {{"E01"}};
}

Protocol::Reply Protocol::resume(char action, std::string_view address,
                                 const std::function<bool()> &interrupted) {
    if (!address.empty()) {
        auto pc = parseNumber(address);
        if (!pc)
            return {{"E01"}};
        // PC must be set before running. The address is an ordinary number, most significant digit
        // first, unlike the register values in 'P' and 'G'.
        target_.writeRegister(kPc, *pc);
    }
    return stopped(action == 's' ? target_.step() : target_.resume(interrupted));
}

Protocol::Reply Protocol::monitor(std::string_view hex) {
    auto command = fromHex(hex);
    if (!command)
        return {{"E01"}};
    if (*command == "reset") {
        target_.reset();
        // The stored stop reply may carry register values from before the reset, so it goes back
        // to the plain initial one. The command is still passed to the target's monitor() below.
        lastStop_ = "S05";
    }
    Reply reply;
    console(target_.monitor(*command), reply.packets);
    // OK comes last because it ends the command; the console packets have to precede it.
    reply.packets.push_back("OK");
    return reply;
}

// Serves a window of the text: "m" means more follows, "l" that this is the last part. A 3000-byte
// text asked for with "0,1000" gives "m" and 2047 bytes; asking again at offset 7ff gives "l" and
// the other 953. Offsets count bytes before escaping. An offset at or past the end gives a bare
// "l".
std::string Protocol::document(std::string_view text, std::string_view args) const {
    auto range = parseRange(args);
    if (!range)
        return "E00";
    if (range->address >= text.size())
        return "l";
    // Escaping may double each byte.
    auto part = text.substr(range->address, std::min<size_t>(range->length, (kPacketSize - 1) / 2));
    bool last = range->address + part.size() >= text.size();
    std::string reply = last ? "l" : "m";
    reply += escapeBinary(part);
    return reply;
}

// Whole sectors only, as a flash erases them; erased bytes read 0xFF.
std::string Protocol::flashErase(std::string_view args) {
    auto range = parseRange(args);
    // The sum is taken in 64 bits, since fffffc00 plus 400 would wrap to 0 in 32 bits and pass the
    // size check.
    if (!range || range->address % kFlashSector != 0 || range->length % kFlashSector != 0 ||
        range->address + uint64_t(range->length) > kFlashSize)
        return "E01";
    const std::string erased(range->length, '\xFF');
    auto *bytes = reinterpret_cast<const uint8_t *>(erased.data());
    if (!target_.writeMemory(range->address, bytes, erased.size()))
        return "E01";
    flashWritten_ = true;
    return "OK";
}

// "ADDR:DATA", the data binary.
std::string Protocol::flashWrite(std::string_view args) {
    size_t colon = args.find(':');
    auto address = parseNumber(args.substr(0, colon));
    auto data = colon == args.npos ? std::nullopt : unescapeBinary(args.substr(colon + 1));
    if (!address || !data || *address + uint64_t(data->size()) > kFlashSize)
        return "E01";
    // Set before the write is tried, so vFlashDone renews the checksum even if this write fails.
    flashWritten_ = true;
    auto *bytes = reinterpret_cast<const uint8_t *>(data->data());
    // Empty data succeeds without calling the target.
    return data->empty() || target_.writeMemory(*address, bytes, data->size()) ? "OK" : "E01";
}

// As a flashing tool leaves the chip: word 7 of the vector table makes words 0 to 7 sum to
// zero, the checksum the boot ROM wants before it starts the image.
std::string Protocol::flashDone() {
    if (!flashWritten_)
        return "OK";
    // Cleared first, so a repeated vFlashDone with no flash change in between leaves the vector
    // table alone.
    flashWritten_ = false;
    uint32_t words[7];
    if (!target_.readMemory(0, reinterpret_cast<uint8_t *>(words), sizeof words))
        return "E01";
    uint32_t sum = 0;
    for (uint32_t word : words)
        sum += word;
    // Unsigned arithmetic wraps, which gives the two's complement: a sum of 10000400 needs
    // effffc00, and together they make 0. Word 7 itself is left out of the sum, so its old value
    // does not matter.
    uint32_t checksum = 0 - sum;
    return target_.writeMemory(7 * 4, reinterpret_cast<const uint8_t *>(&checksum), 4) ? "OK"
                                                                                       : "E01";
}

// Records what the client offers and returns what this side offers. Both flags are set anew on
// each call, so a later qSupported without a feature turns its reports off. The reverse commands
// are advertised only for a target that can go back.
std::string Protocol::supported(std::string_view features) {
    // ":feature;feature;..." as GDB offers them.
    reportSwbreak_ = features.find("swbreak+") != features.npos;
    reportHwbreak_ = features.find("hwbreak+") != features.npos;
    std::string supported(kSupported);
    if (target_.reversible())
        supported += ";ReverseStep+;ReverseContinue+";
    return supported;
}

} // namespace gdb
