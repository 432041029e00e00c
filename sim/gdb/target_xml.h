#pragma once

// The documents GDB reads through qXfer: the target description (features:read:target.xml) and
// the memory map (memory-map:read).

#include <cstdint>
#include <string_view>

namespace gdb {

// Register numbers are those of Target; the m-system feature lets GDB unwind through exception
// frames.
inline constexpr std::string_view kTargetXml = R"(<?xml version="1.0"?>
<!DOCTYPE target SYSTEM "gdb-target.dtd">
<target version="1.0">
  <architecture>arm</architecture>
  <feature name="org.gnu.gdb.arm.m-profile">
    <reg name="r0" bitsize="32" regnum="0"/>
    <reg name="r1" bitsize="32"/>
    <reg name="r2" bitsize="32"/>
    <reg name="r3" bitsize="32"/>
    <reg name="r4" bitsize="32"/>
    <reg name="r5" bitsize="32"/>
    <reg name="r6" bitsize="32"/>
    <reg name="r7" bitsize="32"/>
    <reg name="r8" bitsize="32"/>
    <reg name="r9" bitsize="32"/>
    <reg name="r10" bitsize="32"/>
    <reg name="r11" bitsize="32"/>
    <reg name="r12" bitsize="32"/>
    <reg name="sp" bitsize="32" type="data_ptr"/>
    <reg name="lr" bitsize="32"/>
    <reg name="pc" bitsize="32" type="code_ptr"/>
    <reg name="xpsr" bitsize="32" regnum="16"/>
  </feature>
  <feature name="org.gnu.gdb.arm.m-system">
    <reg name="msp" bitsize="32" type="data_ptr" regnum="17" group="system"/>
    <reg name="psp" bitsize="32" type="data_ptr" group="system"/>
    <reg name="primask" bitsize="32" group="system"/>
    <reg name="control" bitsize="32" group="system"/>
  </feature>
</target>
)";

// The LPC810's address space: flash in 1 KB sectors, which GDB programs through vFlashErase,
// vFlashWrite and vFlashDone (and sets hardware breakpoints in), SRAM, the boot ROM, and the
// peripheral buses (APB, AHB, GPIO and pin interrupts, the core's private bus), which GDB takes
// as memory it may read and write. GDB refuses any address outside these.
inline constexpr uint32_t kFlashSize = 0x1000, kFlashSector = 0x400;
inline constexpr std::string_view kMemoryMapXml = R"(<?xml version="1.0"?>
<!DOCTYPE memory-map PUBLIC "+//IDN gnu.org//DTD GDB Memory Map V1.0//EN"
    "http://sourceware.org/gdb/gdb-memory-map.dtd">
<memory-map>
  <memory type="flash" start="0x0" length="0x1000">
    <property name="blocksize">0x400</property>
  </memory>
  <memory type="ram" start="0x10000000" length="0x400"/>
  <memory type="rom" start="0x1fff0000" length="0x2000"/>
  <memory type="ram" start="0x40000000" length="0x80000"/>
  <memory type="ram" start="0x50000000" length="0x8000"/>
  <memory type="ram" start="0xa0000000" length="0x8000"/>
  <memory type="ram" start="0xe0000000" length="0x100000"/>
</memory-map>
)";

} // namespace gdb
