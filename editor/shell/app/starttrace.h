// A timeline of start-up for finding where its time goes. With the
// environment variable LF_STARTUP_TRACE set, every mark writes one line to
// standard error: the milliseconds since the process started, the main
// thread's processor time so far and the label.
// When the variable holds a number it is the launcher's CLOCK_MONOTONIC
// reading in nanoseconds taken just before it started the program, which
// gives the whole time, the dynamic loader's part included; otherwise the
// kernel's start time of the process (10 ms steps) is the origin.
// Without the variable a mark costs one test of a flag.
#pragma once

void start_trace(const char* label);
