/*
 * Reads the Linux process table from /proc. readProcess parses one stat file into a ProcessInfo,
 * allProcesses gathers one for every numeric /proc entry, and the public queries filter that
 * snapshot by parent, name and state. Each query takes a fresh snapshot, so a process that exits
 * between the listing and the read is skipped.
 */
#include "ProcessTable.h"

#include <unistd.h>

namespace testsupport
{
namespace
{
std::vector<ProcessInfo> allProcesses()
{
    std::vector<ProcessInfo> result;
    for (const auto& entry :
         juce::RangedDirectoryIterator(juce::File("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getFileName();
        // Only all-digit names are process ids, and an entry whose stat can no longer be read (the
        // process exited meanwhile) is dropped.
        if (name.containsOnly("0123456789"))
            if (auto p = readProcess(name.getIntValue()))
                result.push_back(*p);
    }
    return result;
}

std::vector<int> childrenNamed(const juce::String& name, bool zombies)
{
    const auto self = static_cast<int>(::getpid());
    std::vector<int> result;
    for (const auto& p : allProcesses())
        if (p.parent == self && p.name == name && (p.state == 'Z') == zombies)
            result.push_back(p.pid);
    return result;
}
} // namespace

std::optional<ProcessInfo> readProcess(int pid)
{
    const auto text = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString();
    // The name may hold spaces and parentheses; it ends at the last ')'.
    const auto open = text.indexOfChar('(');
    // The name is cut at the last ')': for "42 (a) b) S 1 ..." the name is "a) b".
    const auto close = text.lastIndexOfChar(')');
    if (open < 0 || close < open)
        return std::nullopt;

    // After the name: state, parent, ..., user time (field 11), system time (field 12).
    const auto fields = juce::StringArray::fromTokens(text.substring(close + 2), " ", "");
    if (fields.size() < 13)
        return std::nullopt;

    ProcessInfo p;
    p.pid = pid;
    p.name = text.substring(open + 1, close);
    p.state = static_cast<char>(fields[0][0]);
    p.parent = fields[1].getIntValue();
    // Ticks divided by the tick rate, so 250 ticks at 100 per second gives 2.5 seconds.
    p.cpuSeconds = (fields[11].getDoubleValue() + fields[12].getDoubleValue()) /
                   static_cast<double>(::sysconf(_SC_CLK_TCK));
    return p;
}

std::vector<int> childProcessesNamed(const juce::String& name)
{
    return childrenNamed(name, false);
}

std::vector<int> zombieChildrenNamed(const juce::String& name)
{
    return childrenNamed(name, true);
}

std::vector<int> descendantsOf(int pid)
{
    const auto processes = allProcesses();
    std::vector<int> result;
    std::vector<int> frontier{pid};
    // Depth-first walk over one snapshot. The starting pid is not listed, and a zombie is neither
    // listed nor searched for children.
    while (!frontier.empty())
    {
        const auto parent = frontier.back();
        frontier.pop_back();
        for (const auto& p : processes)
            if (p.parent == parent && p.state != 'Z')
            {
                result.push_back(p.pid);
                frontier.push_back(p.pid);
            }
    }
    return result;
}

bool isProcessAlive(int pid)
{
    const auto p = readProcess(pid);
    // A missing stat file, a zombie ('Z') and a dead process ('X') all count as not alive.
    return p.has_value() && p->state != 'Z' && p->state != 'X';
}

double cpuSeconds(int pid)
{
    const auto p = readProcess(pid);
    return p.has_value() ? p->cpuSeconds : 0.0;
}

juce::String processName(int pid)
{
    const auto p = readProcess(pid);
    return p.has_value() ? p->name : juce::String();
}
} // namespace testsupport
