#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace lpc810sim {

// A snapshot that does not fit the board it is loaded into.
class StateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The board's state as bytes. Each block names its fields once, in a member
// `void state(StateIo &io)`, and the same function saves them or loads them back, depending on
// the StateIo it is given. Fields are numbers, enums, structs without padding, and arrays,
// vectors, deques, strings and optionals of them, or objects with a state() of their own;
// pointers and callbacks are wiring, made again by the board's constructor, never state.
class StateIo {
  public:
    // Saving: the fields are appended to `out`.
    explicit StateIo(std::vector<uint8_t> &out) : out_(&out) {}
    // Loading: the fields are taken from `in` in the order they were saved.
    explicit StateIo(std::span<const uint8_t> in) : in_(in) {}

    bool loading() const { return out_ == nullptr; }

    template <class... T>
    void operator()(T &...fields) {
        (field(fields), ...);
    }

    // Marks the start of a block's fields; loading checks the mark, so that bytes saved from
    // another layout fail with the block's name instead of loading nonsense.
    void section(const char *name);
    // Loading: every byte was taken.
    void finish() const;

  private:
    template <class T>
    static constexpr bool kRaw = std::is_arithmetic_v<T> || std::is_enum_v<T> ||
                                 (std::is_trivially_copyable_v<T> &&
                                  std::has_unique_object_representations_v<T> &&
                                  !std::is_pointer_v<T> && !std::is_member_pointer_v<T>);

    template <class T>
    void field(T &value) {
        if constexpr (requires { value.state(*this); })
            value.state(*this);
        else if constexpr (std::is_same_v<T, bool>) {
            uint8_t b = value;
            bytes(&b, 1);
            value = b != 0;
        } else if constexpr (kRaw<T>)
            bytes(&value, sizeof value);
        else
            container(value);
    }

    template <class T, size_t N>
    void container(std::array<T, N> &a) {
        elements(a.data(), N);
    }
    template <class T, size_t N>
    void container(T (&a)[N]) {
        elements(a, N);
    }
    template <class T>
    void container(std::vector<T> &v) {
        sized(v);
    }
    template <class T>
    void container(std::deque<T> &d) {
        sized(d);
    }
    void container(std::string &s) { sized(s); }
    template <class T>
    void container(std::optional<T> &o) {
        bool has = o.has_value();
        field(has);
        if (loading() && has != o.has_value()) {
            if (has)
                o.emplace();
            else
                o.reset();
        }
        if (has)
            field(*o);
    }

    template <class C>
    void sized(C &c) {
        uint64_t n = c.size();
        field(n);
        if (loading()) {
            if (n > in_.size())
                throw StateError("the snapshot ends early");
            c.resize(n);
        }
        for (auto &e : c)
            field(e);
    }
    template <class T>
    void elements(T *p, size_t n) {
        if constexpr (kRaw<T> && !std::is_same_v<T, bool>)
            bytes(p, n * sizeof(T));
        else
            for (size_t i = 0; i < n; i++)
                field(p[i]);
    }

    void bytes(void *p, size_t n);

    std::vector<uint8_t> *out_ = nullptr;
    std::span<const uint8_t> in_;
};

} // namespace lpc810sim
