#pragma once

// The eight voice cues, by file name.
namespace fenrik::cue {

inline constexpr char kKonnitiwa[] = "konnitiwa.wav";  // greeting
inline constexpr char kHaitt[] = "haitt.wav";          // setting off
inline constexpr char kUn[] = "un.wav";                // going on
inline constexpr char kTugi[] = "tugi.wav";            // next
inline constexpr char kEe[] = "ee.wav";                // doubt
inline constexpr char kAya[] = "aya.wav";              // mishap
inline constexpr char kIya[] = "iya.wav";              // refusal
inline constexpr char kDame[] = "dame.wav";            // failure

}  // namespace fenrik::cue
