#pragma once

// Where the running program joins its parts. The lower folders (entities,
// the world, the render layer, the dialog system) call up into the game
// through service structs; the client installs every one of them here, from
// the real owners, when it is made, and takes them out in reverse order
// when it goes. What the program is made of reads from this one file.

#include <string>
#include <vector>

class Client;

// Installs every service, hook and loader of the game for `client`.
void JoinProgramServices(Client& client);
// Removes what JoinProgramServices installed, in reverse order.
void LeaveProgramServices(Client& client);

// The members of the installed service structs that are still empty, as
// "Struct.member", in a fixed order. Members whose empty form is the real
// behaviour (a clock, GL, the fatal report of a damaged file) are not
// counted.
std::vector<std::string> FindUnjoinedServices();
// Logs one "unjoined service: Struct.member" line for each; the number of
// lines.
std::size_t ReportUnjoinedServices();
