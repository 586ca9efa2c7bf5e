#pragma once

// A value that glides exponentially toward its target: the owner writes target once per block, the audio path
// steps current once per sample with a glide coefficient 1 - e^(-1/(tau fs)).
struct Smoothed
{
    float current;
    float target;

    explicit Smoothed(float initial) : current(initial), target(initial) {}

    void step(float k) { current = (target - current) * k + current; }
};
