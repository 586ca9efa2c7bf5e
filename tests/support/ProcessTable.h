#pragma once

// The process table as /proc shows it: the helper processes that web views start, their
// children, zombies left unreaped, and the CPU they use.

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace testsupport
{
/** One line of /proc/<pid>/stat, the fields the tests read. */
struct ProcessInfo
{
    int pid = 0;
    juce::String name;
    char state = '?';
    int parent = 0;
    double cpuSeconds = 0.0;
};

/** The process with this id, or nothing if there is none. */
std::optional<ProcessInfo> readProcess(int pid);

/** Live (not zombie) children of this process with this command name. */
std::vector<int> childProcessesNamed(const juce::String& name);

/** Children of this process with this command name that have exited and were never reaped. */
std::vector<int> zombieChildrenNamed(const juce::String& name);

/** Every live descendant of a process. */
std::vector<int> descendantsOf(int pid);

/** True while a process with this id exists and is not a zombie. */
bool isProcessAlive(int pid);

/** User and system CPU time that a process has used so far, in seconds; 0 if it is gone. */
double cpuSeconds(int pid);

/** A process's command name, or an empty string if it is gone. */
juce::String processName(int pid);
} // namespace testsupport
