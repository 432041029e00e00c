#pragma once

#include "peripheral.h"

namespace lpc810sim {

// CRC engine: CRC-CCITT, CRC-16 or CRC-32 over the data written to WR_DATA, with optional bit
// reversal and complement of the data on the way in and of the sum on the way out. A sum is
// ready as soon as the write that feeds it ends.
class Crc : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x50000000;

    Crc();

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;

    void state(StateIo &io) {
        io.section("crc");
        io(mode_, seed_, sum_);
    }

  private:
    void feed(uint8_t byte);

    uint32_t mode_ = 0, seed_ = 0, sum_ = 0;
};

} // namespace lpc810sim
