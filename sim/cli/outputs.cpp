/*
 * Opens a run's output files and later tells whether they were written whole. open() records each
 * file it hands out and keeps ownership, so callers write to it but leave the closing to close().
 * The destructor closes too but drops the result, so the verdict needs an explicit call.
 */
#include "outputs.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace lpc810cli {

FILE *Outputs::open(const char *option, const std::string &path, const std::string &image) {
    std::error_code ec;
    // Has to come before fopen, whose "w" empties the file. A path that does not exist yet sets ec
    // instead of throwing.
    if (std::filesystem::equivalent(path, image, ec)) {
        std::fprintf(stderr, "lpc810-sim: %s %s: that is the image itself\n", option, path.c_str());
        return nullptr;
    }
    for (const Output &o : files_)
        if (std::filesystem::equivalent(path, o.path, ec)) {
            std::fprintf(stderr, "lpc810-sim: %s %s: %s writes that file already\n", option,
                         path.c_str(), o.option);
            return nullptr;
        }
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        std::fprintf(stderr, "lpc810-sim: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return nullptr;
    }
    files_.push_back({option, path, f});
    return f;
}

bool Outputs::close() {
    bool ok = true;
    for (auto &[option, path, f] : files_) {
        // ferror also catches an earlier write that failed, even when this flush succeeds.
        bool written = std::fflush(f) == 0 && !std::ferror(f);
        if (std::fclose(f) != 0)
            written = false;
        if (!written && ok) {
            std::fprintf(stderr, "lpc810-sim: cannot write %s: %s\n", path.c_str(),
                         std::strerror(errno));
            ok = false;
        }
    }
    // Leaves nothing for a second close(), such as the destructor's, to close again.
    files_.clear();
    return ok;
}

} // namespace lpc810cli
