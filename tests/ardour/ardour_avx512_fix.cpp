// Plain replacements for the six AVX-512 vector routines of Ardour 7.3 (Debian's 1:7.3.0+ds0-1),
// loaded into the Ardour processes of our tests with LD_PRELOAD.
//
// On a CPU with AVX-512F, Ardour picks these routines at start-up and calls them for every mix,
// gain and copy of audio. Ardour 7.3's own versions write up to 7 floats past the end of the
// destination when the destination and the source are not aligned alike. Called directly on
// buffers of 1 to 1100 floats at every relative alignment, mix (with and without gain) and copy
// each wrote past the end in about 10 500 of the 17 600 cases, apply-gain in 80 short ones. In a
// session those writes land on the heap's bookkeeping next to Ardour's own buffers (in an export:
// the buffers of the exported ports), and Ardour later aborts in free() ("munmap_chunk(): invalid
// pointer") or crashes while closing the session. Which buffers sit next to which depends on
// everything allocated before, so a crash looked random: 7 of 10 renders through tondo here, none
// of 15 with these replacements in place. The two peak routines only read; they are replaced so
// that Ardour runs none of that code.
//
// Ardour takes the address of each routine through its global offset table, so a definition
// loaded first is the one it uses. The names and argument types match Ardour's exactly (they
// form the symbol names); the results are what Ardour's routines compute, one sample at a time.

#include <cmath>
#include <cstdint>

void x86_avx512f_mix_buffers_no_gain(float* dst, const float* src, uint32_t nframes)
{
    for (uint32_t i = 0; i < nframes; ++i)
        dst[i] += src[i];
}

void x86_avx512f_mix_buffers_with_gain(float* dst, const float* src, uint32_t nframes, float gain)
{
    for (uint32_t i = 0; i < nframes; ++i)
        dst[i] += src[i] * gain;
}

void x86_avx512f_apply_gain_to_buffer(float* buf, uint32_t nframes, float gain)
{
    for (uint32_t i = 0; i < nframes; ++i)
        buf[i] *= gain;
}

void x86_avx512f_copy_vector(float* dst, const float* src, uint32_t nframes)
{
    for (uint32_t i = 0; i < nframes; ++i)
        dst[i] = src[i];
}

void x86_avx512f_find_peaks(const float* buf, uint32_t nframes, float* minf, float* maxf)
{
    for (uint32_t i = 0; i < nframes; ++i)
    {
        *minf = std::fmin(*minf, buf[i]);
        *maxf = std::fmax(*maxf, buf[i]);
    }
}

float x86_avx512f_compute_peak(const float* buf, uint32_t nsamples, float current)
{
    for (uint32_t i = 0; i < nsamples; ++i)
        current = std::fmax(current, std::fabs(buf[i]));
    return current;
}
