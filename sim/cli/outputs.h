#pragma once

#include <cstdio>
#include <string>
#include <utility>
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

    // Opens `path` for `option`, or says why not on stderr and returns nullptr. The image the run
    // flashes is never overwritten.
    FILE *open(const char *option, const std::string &path, const std::string &image);
    // Closes every file; false, after one line on stderr, if any could not be written whole.
    bool close();

  private:
    std::vector<std::pair<std::string, FILE *>> files_;
};

} // namespace lpc810cli
