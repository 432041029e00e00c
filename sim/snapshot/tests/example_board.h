#pragma once

// An example's board file without the files its parts keep their contents in, which would carry
// them from one board to the next: a copy of this process's own in the tests' folder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace lpc810sim {

inline std::string exampleBoard(const std::string &example) {
    std::ifstream in(std::string(LPC810_EXAMPLES_DIR) + "/" + example + "/board.yaml");
    std::string path =
        testing::TempDir() + "board-" + std::to_string(getpid()) + "-" + example + ".yaml";
    std::ofstream out(path);
    for (std::string line; std::getline(in, line);)
        if (line.find("file:") == std::string::npos)
            out << line << "\n";
    return path;
}

} // namespace lpc810sim
