#pragma once

#include <string>

// Every byte that the code under test hands to uart0SendChar, in order.
std::string &consoleBytes();
