#pragma once

namespace tondo_reference
{

// First-order DC blocker: a zero at DC and a pole at r just inside the unit circle. The owner sets r for a
// corner of a few hertz. Audio thread only.
struct DcBlocker
{
    float x1 = 0.0f;   // previous input
    float y1 = 0.0f;   // previous output
    float r = 0.9995f; // pole radius

    float process(float x)
    {
        const float y = r * y1 + (x - x1);
        x1 = x;
        y1 = y;
        return y;
    }
};
} // namespace tondo_reference
