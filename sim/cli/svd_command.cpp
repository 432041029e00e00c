/*
 * Writes the SVD document of a default-constructed chip to the named file, or to stdout when the
 * name is empty.
 */
#include "commands.h"
#include "report.h"
#include "svd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lpc810cli {

int svd(const std::string &file) {
    std::string text = lpc810sim::svdDocument(lpc810sim::Lpc810(), LPC810_VERSION);
    FILE *out = file.empty() ? stdout : std::fopen(file.c_str(), "w");
    bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fwrite() may only have filled a buffer, so a full disk can first show here or in fclose().
    // stdout is flushed but left open.
    if (out != nullptr && std::fflush(out) != 0)
        written = false;
    if (out != nullptr && out != stdout && std::fclose(out) != 0)
        written = false;
    if (!written) {
        std::fprintf(stderr, "lpc810-sim: cannot write %s: %s\n",
                     file.empty() ? "the output" : file.c_str(), std::strerror(errno));
        return kBadInput;
    }
    return kPassed;
}

} // namespace lpc810cli
