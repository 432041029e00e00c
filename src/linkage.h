#pragma once

// Firmware functions and data keep C linkage in the images, where the vector table, a debugger and
// applications find them by their plain names. A host build (LPC810_HOST) puts them in namespace
// lpc810 instead, so that printf, putchar, puts and main stay apart from the host's own.
#if defined(LPC810_HOST)
#define LPC_API_BEGIN namespace lpc810 {
#define LPC_API_END }
#else
#define LPC_API_BEGIN extern "C" {
#define LPC_API_END }
#endif
