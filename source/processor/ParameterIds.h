#pragma once

// The identifiers of the 17 automatable parameters, in host order. They are the keys of the
// parameter state, of the saved state's PARAM children and of the page's relays, so they never
// change once a project has been saved with them.
namespace ParameterIds
{
inline constexpr const char* mix = "mix";
inline constexpr const char* decay = "decay";
inline constexpr const char* lush = "lush";
inline constexpr const char* size = "size";
inline constexpr const char* predelay = "predelay";
inline constexpr const char* width = "width";
inline constexpr const char* damp = "damp";
inline constexpr const char* sendhp = "sendhp";
inline constexpr const char* bassdecay = "bassdecay";
inline constexpr const char* duck = "duck";
inline constexpr const char* air = "air";
inline constexpr const char* sweep = "sweep";
inline constexpr const char* sweepres = "sweepres";
inline constexpr const char* sweeprate = "sweeprate";
inline constexpr const char* freeze = "freeze";
inline constexpr const char* syncDecay = "syncDecay";
inline constexpr const char* decayDiv = "decayDiv";
} // namespace ParameterIds
