#pragma once

namespace zorvik {

// Declares the process aware of per-monitor scaling with the best means the system offers.
// Only the first call in a process acts.
void declare_dpi_awareness();

// Scale factor helpers: dots per inch of a monitor or window (96 is 100 %).
unsigned monitor_dpi(void* monitor);
unsigned window_dpi(void* window);

}  // namespace zorvik
