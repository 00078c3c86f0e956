#pragma once

#include <functional>
#include <string>
#include <vector>

// What the update scene's version check and application update take from
// outside, each replaceable for tests. Main thread only.

// The asset server's base address (scheme and host, no final "/"): the one
// the program was built with unless replaced. An empty text restores it.
const std::string& UpdateAssetServerBaseUrl();
void SetUpdateAssetServerBaseUrl(std::string baseUrl);

// The publisher's Ed25519 public key (64 hexadecimal digits) that a
// downloaded installer must be signed with: the one the program was built
// with (none by default: every installer is refused) unless replaced. An
// empty text restores it.
const std::string& UpdatePublisherKey();
void SetUpdatePublisherKeyForTesting(std::string keyHex);

// Starts the saved installer: program path and argument vector (program
// first); returns a process id, or a value of 0 or less when it could not
// start. By default os::startProcess.
using InstallerStarter = std::function<int(const std::string& program, const std::vector<std::string>& arguments)>;
void SetInstallerStarterForTesting(InstallerStarter starter);

// Ends the process once the installer runs. By default EndProcess, which
// does not return; a test's handler returns and the scene goes on.
using UpdateEndProcess = std::function<void(int exitCode)>;
void SetUpdateEndProcessForTesting(UpdateEndProcess endProcess);
