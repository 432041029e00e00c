#pragma once

// A board with a small program in flash behind the protocol, driven by the packets GDB sends.
#include "board_target.h"
#include "packet.h"
#include "protocol.h"
#include "thumb.h"

#include <chrono>

namespace gdb {

using namespace support::thumb;
using lpc810sim::Image;
using lpc810sim::Simulator;

constexpr uint32_t kCode = 0x40; // behind the 16 core vectors
constexpr uint32_t kRamWord = 0x10000100;
constexpr uint32_t kNothing = 0x20000000; // no memory there: a load is a bus error

// `code` at kCode, entered from reset, and behind it `handler` for NMI and HardFault, then
// `sysTick` for SysTick if there is one.
inline Image imageOf(const std::vector<Instruction> &code, const std::vector<Instruction> &handler,
                     const std::vector<Instruction> &sysTick = {}) {
    std::vector<uint16_t> halfwords = assemble(code);
    uint32_t handlerAddress = kCode + 2 * uint32_t(halfwords.size());
    for (uint16_t h : assemble(handler))
        halfwords.push_back(h);
    uint32_t sysTickAddress = kCode + 2 * uint32_t(halfwords.size());
    for (uint16_t h : assemble(sysTick))
        halfwords.push_back(h);
    uint32_t vectors[16] = {0x10000400, kCode | 1, handlerAddress | 1, handlerAddress | 1};
    if (!sysTick.empty())
        vectors[15] = sysTickAddress | 1;
    Image image;
    for (uint32_t v : vectors)
        for (int i = 0; i < 4; ++i)
            image.flash.push_back(uint8_t(v >> (8 * i)));
    for (uint16_t h : halfwords) {
        image.flash.push_back(uint8_t(h));
        image.flash.push_back(uint8_t(h >> 8));
    }
    image.symbols.push_back({"HardFault_Handler", handlerAddress, 2, true, true, false});
    return image;
}

// What GDB sees of the register in a stop reply ("0f:40000000;" for PC).
inline std::string stopRegister(unsigned n, uint32_t value) {
    return toHex(std::string(1, char(n))) + ":" + hexWord(value) + ";";
}

struct Board {
    Image image;
    Simulator sim{image};
    BoardTarget target;
    Protocol protocol{target};

    // HardFault loops on the spot unless the test gives it code; the run ends at `until`.
    Board(const std::vector<Instruction> &code, bool translated,
          const std::vector<Instruction> &handler = {b(0)}, double until = Simulator::kForever,
          const std::vector<Instruction> &sysTick = {})
        : image(imageOf(code, handler, sysTick)), target(sim, {until, {}, {}, {}}) {
        sim.setTranslation(translated);
    }
    // The replies to one packet; a run that finds no stop gives up after two seconds.
    std::vector<std::string> send(std::string_view packet) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        return protocol.handle(packet, [&] { return std::chrono::steady_clock::now() > deadline; })
            .packets;
    }
    std::string reply(std::string_view packet) {
        auto replies = send(packet);
        return replies.empty() ? "" : replies.back();
    }
    uint32_t reg(unsigned n) { return target.readRegister(n); }
};

} // namespace gdb
