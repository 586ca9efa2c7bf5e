#pragma once

#include <array>

// One factory preset: the ten parameter values that a program sets, as plain values in the units
// of the parameter layout, and the kind of bloom shape that it publishes.
struct Preset
{
    const char* name;
    float mix;
    float decay;
    float lush;
    float size;
    float predelay;
    float width;
    float damp;
    float sendhp;
    float bassdecay;
    float air;
    int bloomShape;
};

inline constexpr int numFactoryPresets = 8;

// The programs the host sees, in program order: row n is program n and uses bloom shape n.
extern const std::array<Preset, numFactoryPresets> factoryPresets;

// Gain of bloom band 0..15 for a preset's shape kind 0..7; any other kind gives a flat 0.85.
// The page draws its preset icons with an identical copy of this function, so both must change
// together.
float bloomBand(int kind, int band);
