#include "PageArguments.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace tondo::editor
{
namespace
{
std::optional<int> intFromWhole(long long value)
{
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// JUCE reads a string's int with atoi, whose result is undefined once the digits overflow; this
// reads the same text (leading space, a sign, digits) but sees the overflow.
std::optional<int> intFromText(const juce::String& text)
{
    const char* start = text.toRawUTF8();
    char* end = nullptr;
    errno = 0;
    const auto value = std::strtoll(start, &end, 10);
    if (errno == ERANGE)
        return std::nullopt;
    return intFromWhole(value);
}
} // namespace

std::optional<int> programIndexFrom(const juce::var& value)
{
    if (value.isInt() || value.isBool())
        return static_cast<int>(value);

    if (value.isInt64())
        return intFromWhole(static_cast<juce::int64>(value));

    if (value.isDouble())
    {
        const auto number = std::trunc(static_cast<double>(value));
        if (!std::isfinite(number) || number < static_cast<double>(INT_MIN) ||
            number > static_cast<double>(INT_MAX))
            return std::nullopt;
        return static_cast<int>(number);
    }

    if (value.isString())
        return intFromText(value.toString());

    // void, arrays, objects and anything else convert to 0.
    return 0;
}

} // namespace tondo::editor
