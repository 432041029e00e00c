#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// `text` in double quotes as a C literal would write it: a line feed as \n, other control and
// non-ASCII bytes as \xNN, so that a failure message shows every byte.
inline std::string quoted(std::string_view text) {
    std::string q = "\"";
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '\n') {
            q += "\\n";
        } else if (ch == '"' || ch == '\\') {
            q += '\\';
            q += ch;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            q += hex;
        } else {
            q += ch;
        }
    }
    return q + '"';
}
