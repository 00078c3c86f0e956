#pragma once

#include <string>
#include <vector>

namespace os {

// Full path of an executable file called `name` in one of the folders of
// $PATH, or empty when there is none. A name with a "/" is taken as a path.
std::string findExecutable(const std::string& name);

enum class ChildOutput {
    Inherit, // the child writes to our standard output and error
    Discard, // the child's standard output and error go to /dev/null
};

// Starts `program` (a path) with `arguments` as its argument vector, first
// element included, and our environment, then waits for it to end. No shell
// sees the arguments, so text in them is never read as a command.
// Returns the child's exit status (0 to 255), or -1 when it could not be
// started or ended through a signal.
int spawnAndWait(const std::string& program, const std::vector<std::string>& arguments,
                 ChildOutput output = ChildOutput::Inherit);

// The two halves of spawnAndWait, for a child that must be running before the
// caller goes on (the caller may end the process next) but need not be
// waited for there. startProcess returns the child's process id, or -1 when
// it could not be started; waitForProcess returns its exit status as
// spawnAndWait does.
int startProcess(const std::string& program, const std::vector<std::string>& arguments,
                 ChildOutput output = ChildOutput::Inherit);
int waitForProcess(int processId);
// For a started child whose end nobody waits for: a thread of its own waits
// for it, so that it leaves no zombie behind. Does nothing for ids <= 0.
void reapWhenEnded(int processId);

} // namespace os
