// libFuzzer target: a client's byte stream through the decoder and the dispatcher over the fake
// target. Every reply must fit the advertised packet size.
#include "fake_target.h"
#include "protocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace gdb;
    FakeTarget target;
    Protocol protocol(target);
    Decoder decoder(Protocol::kPacketSize);
    std::deque<Decoder::Event> events;
    decoder.feed(std::string_view(reinterpret_cast<const char *>(data), size), events);
    for (const auto &event : events) {
        if (event.kind != Decoder::Event::Kind::Packet)
            continue;
        for (const auto &reply : protocol.handle(event.payload, [] { return true; }).packets)
            if (reply.size() > Protocol::kPacketSize)
                std::abort();
    }
    return 0;
}
