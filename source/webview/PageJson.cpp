#include "PageJson.h"

#include "HelperFrames.h"

#include <cmath>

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
    if (juce::JSON::parse(text, result).failed() || !(result.isObject() || result.isArray()))
        return std::nullopt;

    return result;
}

} // namespace tondo::webview
