#pragma once

#include <functional>
#include <string>

// The console's command buffer: text queued by the interface, key bindings
// and the console, executed line by line once per frame by the main scene.
// Lines are separated by ";" or line ends. Main thread only.

// Runs one command line; the console installs its interpreter, without one
// the line is dropped.
using CommandLineExecutor = std::function<void(const std::string& line)>;
void SetCommandLineExecutor(CommandLineExecutor executor);

// Appends command text to the buffer.
void cmd_QueueText(const std::string& text);
// Executes every queued line, then empties the buffer; lines queued while
// it runs wait for the next frame.
void cmd_ExecuteQueued();
