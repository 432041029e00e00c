// What a debugger needs of the core: breakpoints in the code cache, watchpoints on the slow
// path of data accesses, and access to memory and registers without the side effects of a core
// access. With no breakpoint and no watchpoint set, the interpreter's paths are as without them.
#include "core.h"
#include "exceptions.h"
#include "isa.h"
#include "scs.h"

#include <algorithm>
#include <cstring>

namespace armv6m {

bool Core::breakpointAt(uint32_t address) const {
    return codeBreakpoints_.count(address) != 0 ||
           std::find(otherBreakpoints_.begin(), otherBreakpoints_.end(), address) !=
               otherBreakpoints_.end();
}

void Core::setBreakpoint(uint32_t address, bool on) {
    address &= ~1u;
    bool inCode = code_ != nullptr && address - codeBase_ < codeSize_;
    if (!inCode) {
        auto at = std::find(otherBreakpoints_.begin(), otherBreakpoints_.end(), address);
        if (on && at == otherBreakpoints_.end()) {
            otherBreakpoints_.push_back(address);
        } else if (!on && at != otherBreakpoints_.end()) {
            otherBreakpoints_.erase(at);
        }
        return;
    }
    Op &entry = code_[(address - codeBase_) / 2];
    auto saved = codeBreakpoints_.find(address);
    if (on && saved == codeBreakpoints_.end()) {
        retireBlocks(); // blocks end before breakpoints
        codeBreakpoints_.emplace(address, entry);
        entry.kind = Kind::breakpoint;
    } else if (!on && saved != codeBreakpoints_.end()) {
        retireBlocks();
        entry = saved->second;
        codeBreakpoints_.erase(saved);
    }
}

// After reset() has filled the code cache afresh, the breakpoints take their entries again,
// inside the code region as it is now.
void Core::armBreakpoints() {
    std::vector<uint32_t> addresses;
    addresses.swap(otherBreakpoints_);
    for (const auto &b : codeBreakpoints_) {
        addresses.push_back(b.first);
    }
    codeBreakpoints_.clear();
    for (uint32_t address : addresses) {
        setBreakpoint(address, true);
    }
}

void Core::setWatchpoint(uint32_t address, uint32_t length, Watch kind, bool on) {
    auto at = std::find_if(watchpoints_.begin(), watchpoints_.end(), [&](const Watchpoint &w) {
        return w.address == address && w.length == length && w.kind == kind;
    });
    if (on && at == watchpoints_.end()) {
        watchpoints_.push_back(Watchpoint{address, length, kind});
    } else if (!on && at != watchpoints_.end()) {
        watchpoints_.erase(at);
    } else {
        return;
    }
    openWindows();
    retireBlocks(); // translated accesses reach flash and SRAM inline
}

bool Core::watchAccess(uint32_t address, unsigned size, bool write) {
    if (fetching_ || pendingStop_ == StopReason::Watchpoint) {
        return false;
    }
    for (const Watchpoint &w : watchpoints_) {
        bool kindMatches = w.kind == Watch::Access || (w.kind == Watch::Write) == write;
        if (kindMatches && address < w.address + w.length && w.address < address + size) {
            watchHit_ = WatchHit{std::max(address, w.address), write, w.kind};
            pendingStop_ = StopReason::Watchpoint;
            abandoned_ = !quietFaults_;
            attention();
            return abandoned_;
        }
    }
    return false;
}

const DirectRegion *Core::regionOf(uint32_t address, unsigned size) const {
    for (unsigned i = 0; i < regionCount_; ++i) {
        const DirectRegion &r = regions_[i];
        uint32_t offset = address - r.base;
        if (offset < r.size && offset <= r.size - size) {
            return &r;
        }
    }
    return nullptr;
}

bool Core::debugRead(uint32_t address, unsigned size, uint32_t &value) {
    value = 0;
    if (const DirectRegion *r = regionOf(address, size)) {
        std::memcpy(&value, r->data + (address - r->base), size);
        return true;
    }
    if (Scs::contains(address)) {
        return Scs::peek(*this, address, size, value);
    }
    return bus_.peek(address, size, value);
}

// The code cache entries of every instruction that the bytes from `address` belong to, a
// 32-bit one that starts a halfword earlier included, are decoded again when next run.
void Core::redecode(uint32_t address, unsigned size) {
    retireBlocks();
    const Op undecoded{0, Kind::undecoded, 0, 0, 0};
    for (uint32_t a = address >= 2 ? (address & ~1u) - 2 : 0; a < address + size; a += 2) {
        if (a - codeBase_ >= codeSize_) {
            continue;
        }
        auto saved = codeBreakpoints_.find(a);
        if (saved != codeBreakpoints_.end()) {
            saved->second = undecoded;
        } else {
            code_[(a - codeBase_) / 2] = undecoded;
        }
    }
}

bool Core::debugWrite(uint32_t address, unsigned size, uint32_t value) {
    if (const DirectRegion *r = regionOf(address, size)) {
        std::memcpy(r->data + (address - r->base), &value, size);
        if (r->data == codeBytes_) {
            redecode(address, size);
        }
        return true;
    }
    if (Scs::contains(address)) {
        return size == 4 && Scs::write(*this, address, size, value);
    }
    return bus_.write(address, size, value);
}

void Core::setMsp(uint32_t value) {
    (Exceptions::usingPsp(*this) ? otherSp_ : r_[13]) = value & ~3u;
}

void Core::setPsp(uint32_t value) {
    (Exceptions::usingPsp(*this) ? r_[13] : otherSp_) = value & ~3u;
}

void Core::setPrimask(bool on) {
    primask_ = on;
    attention();
}

void Core::setControl(uint32_t value) {
    if (ipsr_ == 0) {
        Exceptions::switchContext(*this, 0, value & 2);
    }
}

void Core::setXpsr(uint32_t value) {
    setApsr(value);
    thumb_ = (value >> 24) & 1;
}

} // namespace armv6m
