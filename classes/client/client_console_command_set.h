#pragma once

// The console commands whose handlers live apart from the table in
// client_console_commands.cpp: the render and window settings
// (client_render_commands.cpp) and the interface, game and terrain-editor
// commands (client_ui_commands.cpp). Each reads the words of its line
// through cmd_Argv while it runs.

class Client;

namespace console_commands {

void Config(Client& client);
void Renderer(Client& client);
void Ui(Client& client);
void Game(Client& client);
void SaveNormal(Client& client);
void SaveLayers(Client& client);
void SavePass(Client& client);
void SaveUnity(Client& client);
void SaveFromUnity(Client& client);
void SaveAtlas(Client& client);

} // namespace console_commands
