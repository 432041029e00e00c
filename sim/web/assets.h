#pragma once

// The page's files, built into the command so that it works offline with nothing installed.
#include <string_view>

namespace lpc810web {

struct Asset {
    std::string_view path; // "/", "/board.js"
    std::string_view type; // its Content-Type
    std::string_view body;
};

// The file served at `target` (a query string is ignored); nullptr when there is none.
const Asset *findAsset(std::string_view target);

} // namespace lpc810web
