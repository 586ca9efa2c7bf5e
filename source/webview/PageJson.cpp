#include "PageJson.h"

#include "HelperFrames.h"

#include <cmath>
#include <string>
#include <tuple>
#include <utility>

namespace tondo::webview
{
namespace
{
juce::var sanitised(const juce::var& v, int depth)
{
    if (depth > maxPageJsonDepth)
        return {};

    if (v.isString() || v.isBool() || v.isInt() || v.isInt64())
        return v;

    if (v.isDouble())
        return std::isfinite(static_cast<double>(v)) ? v : juce::var();

    if (const auto* array = v.getArray())
    {
        juce::Array<juce::var> copy;
        copy.ensureStorageAllocated(array->size());
        for (const auto& element : *array)
            copy.add(sanitised(element, depth + 1));
        return copy;
    }

    if (auto* object = v.getDynamicObject())
    {
        auto* copy = new juce::DynamicObject();
        for (const auto& property : object->getProperties())
            copy->setProperty(property.name, sanitised(property.value, depth + 1));
        return juce::var(copy);
    }

    // void, undefined, methods, binary data and foreign objects.
    return {};
}

// True when brackets outside string literals nest deeper than the limit. Malformed text may pass;
// the parser rejects it without deep recursion because the depth is bounded here.
bool nestsTooDeep(const juce::String& text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }

        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return true;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return false;
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The number of digits from `at` on, and how many of them follow the leading zeros.
std::pair<std::size_t, std::size_t> digitRun(const std::string& text, std::size_t at)
{
    std::size_t end = at;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    std::size_t firstSignificant = at;
    while (firstSignificant < end && text[firstSignificant] == '0')
        ++firstSignificant;
    return {end - at, end - firstSignificant};
}

// JUCE's JSON reader adds up a number's integer digits in a 64-bit int and its exponent digits in
// an int, without checks: more than 18 or 9 significant digits overflow (undefined, and in
// practice 2^64 + 3 reads as 3). Such a number is written again in a form it reads safely and
// with the same value, or as a zero or an infinity when that is what the value amounts to.
// Numbers that fit, and everything inside string literals, stay as they are.
constexpr std::size_t maxIntegerDigits = 18;
constexpr std::size_t maxExponentDigits = 9;
constexpr long long maxDecimalExponent = 400; // beyond any double, either way

std::string rewrittenNumber(const std::string& text, std::size_t at, std::size_t& end)
{
    const auto [integerLength, integerSignificant] = digitRun(text, at);
    end = at + integerLength;

    std::string fraction;
    if (end < text.size() && text[end] == '.')
    {
        const auto fractionLength = digitRun(text, end + 1).first;
        fraction = text.substr(end + 1, fractionLength);
        end += 1 + fractionLength;
    }

    bool negativeExponent = false;
    std::size_t exponentLength = 0, exponentSignificant = 0, exponentStart = 0;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E'))
    {
        auto p = end + 1;
        if (p < text.size() && (text[p] == '+' || text[p] == '-'))
            negativeExponent = text[p++] == '-';
        std::tie(exponentLength, exponentSignificant) = digitRun(text, p);
        exponentStart = p;
        if (exponentLength > 0)
            end = p + exponentLength;
    }

    const auto original = text.substr(at, end - at);
    if (integerSignificant <= maxIntegerDigits && exponentSignificant <= maxExponentDigits)
        return original;

    const auto integer = text.substr(at + integerLength - integerSignificant, integerSignificant);
    const auto isZero = (integer + fraction).find_first_not_of('0') == std::string::npos;
    if (isZero)
        return "0";

    if (exponentSignificant > maxExponentDigits)
        return negativeExponent ? "0" : "1e999";

    long long exponent = 0;
    for (std::size_t i = 0; i < exponentLength; ++i)
        exponent = exponent * 10 + (text[exponentStart + i] - '0');
    if (negativeExponent)
        exponent = -exponent;

    // 0.<all the digits> with the exponent moved by the integer digits.
    exponent += static_cast<long long>(integer.size());
    if (exponent > maxDecimalExponent)
        return "1e999";
    if (exponent < -maxDecimalExponent)
        return "0";
    return "0." + integer + fraction + "e" + std::to_string(exponent);
}

juce::String withSafeNumbers(const juce::String& text)
{
    const auto utf8 = text.toStdString();
    std::string result;
    bool changed = false;
    char quote = 0;
    bool escaped = false;

    for (std::size_t i = 0; i < utf8.size();)
    {
        const auto c = utf8[i];
        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
            result.push_back(c);
            ++i;
            continue;
        }

        if (c == '"' || c == '\'')
            quote = c;

        if (!isDigit(c))
        {
            result.push_back(c);
            ++i;
            continue;
        }

        std::size_t end = i;
        const auto number = rewrittenNumber(utf8, i, end);
        changed = changed || number.size() != end - i || utf8.compare(i, end - i, number) != 0;
        result += number;
        i = end;
    }

    return changed ? juce::String::fromUTF8(result.data(), static_cast<int>(result.size())) : text;
}
} // namespace

juce::String toPageJson(const juce::var& value)
{
    return juce::JSON::toString(sanitised(value, 0), true);
}

std::optional<juce::var> parsePageJson(const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > frames::maxPageMessageSize)
        return std::nullopt;

    if (nestsTooDeep(text, maxPageJsonDepth))
        return std::nullopt;

    // Only an object or an array is a message; JUCE's parser also accepts empty text.
    juce::var result;
    if (juce::JSON::parse(withSafeNumbers(text), result).failed() || !(result.isObject() || result.isArray()))
        return std::nullopt;

    return result;
}

} // namespace tondo::webview
