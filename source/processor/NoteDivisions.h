#pragma once

// Note divisions counted in beats of the host tempo. A bar is always four beats: the host's time
// signature is not consulted, so "1 bar" means the same length in 3/4 as in 4/4.
namespace NoteDivisions
{
// Index of the "decayDiv" choice: "1/4", "1/2", "1 bar", "2 bar", "4 bar", "8 bar".
inline constexpr double decayDivBeats[] = {1.0, 2.0, 4.0, 8.0, 16.0, 32.0};

// Index of the "sweeprate" choice: "Off" first (never looked up), then the same six divisions.
inline constexpr double sweepRateBeats[] = {0.0, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0};

// Tempo used when the host gives none, or gives one below 1 beat per minute.
inline constexpr double fallbackTempoBpm = 120.0;
} // namespace NoteDivisions
