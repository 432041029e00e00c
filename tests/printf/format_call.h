#pragma once

// Calls a variadic format front end with an argument list chosen at run time: each argument is an
// int or a string pointer, passed with its own type.
#include "quoted.h"

#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

struct FormatArg {
    bool isString;
    int i;
    const char *s;
};

inline FormatArg intArg(int i) {
    return {false, i, nullptr};
}
inline FormatArg strArg(const char *s) {
    return {true, 0, s};
}

inline std::ostream &operator<<(std::ostream &os, const FormatArg &a) {
    if (!a.isString)
        return os << a.i;
    if (!a.s)
        return os << "(char *)0";
    return os << quoted(a.s);
}

inline std::string describe(const char *format, const std::vector<FormatArg> &args) {
    std::string text = "format " + quoted(format);
    for (const FormatArg &a : args) {
        std::ostringstream os;
        os << ", " << a;
        text += os.str();
    }
    return text;
}

// Passes every element of `args` to `call(format, ...)`; at most MaxArgs of them.
template <std::size_t MaxArgs, class Call, class... A>
int callFormat(const Call &call, const char *format, const std::vector<FormatArg> &args,
               A... passed) {
    constexpr std::size_t n = sizeof...(A);
    if constexpr (n < MaxArgs) {
        if (n < args.size()) {
            const FormatArg &next = args[n];
            return next.isString ? callFormat<MaxArgs>(call, format, args, passed..., next.s)
                                 : callFormat<MaxArgs>(call, format, args, passed..., next.i);
        }
    }
    if (args.size() > n)
        std::abort();
    return call(format, passed...);
}
