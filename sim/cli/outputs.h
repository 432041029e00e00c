#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace lpc810cli {

// The files a run writes besides stdout, each named by the option that asked for it. A full disk
// must not pass for a good run.
class Outputs {
  public:
    Outputs() = default;
    Outputs(const Outputs &) = delete;
    Outputs &operator=(const Outputs &) = delete;
    ~Outputs() { close(); }

    // Opens `path` for `option`, or says why not on stderr and returns nullptr. Neither the image
    // the run flashes nor a file another option writes is overwritten.
    FILE *open(const char *option, const std::string &path, const std::string &image);
    // Closes every file; false, after one line on stderr, if any could not be written whole.
    bool close();

  private:
    struct Output {
        const char *option;
        std::string path;
        FILE *file;
    };
    std::vector<Output> files_;
};

} // namespace lpc810cli
