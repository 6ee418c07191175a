#pragma once
// Start-up marks for the benchmark harness, which puts the process's start (epoch seconds) in
// PEER_T0 before it starts us: "PEER script_start_ms=" when the first scene starts loading and
// "PEER first_frame_ms=" once the first frame has been presented, each on stdout once a process.
// Without PEER_T0 nothing is printed (unless asked for, as "unknown"), so logs stay clean.
#include <optional>
#include <string>

namespace stage {

// PEER_T0 as seconds since the epoch; none when unset or not a positive number.
std::optional<double> peerStartSeconds();

// "PEER <name>_ms=<ms since PEER_T0>" once a process: the first call that prints wins. With
// PEER_T0 unset it prints only when always is set (with "unknown" for the time). True when this
// call printed.
bool markScriptStart(bool always = false);
bool markFirstFrame(bool always = false);

// The line a mark prints, for a start at t0 and a mark at now (seconds since the epoch).
std::string startMarkLine(const std::string& name, std::optional<double> t0, double now);

}  // namespace stage
