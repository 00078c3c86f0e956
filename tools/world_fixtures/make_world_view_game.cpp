// Writes the world view's scene as a game folder.
//
//   make_world_view_game GAME_FOLDER
//
// GAME_FOLDER gets the prototype table and resource lists under "worlds/",
// the world "worlds/WorldView/", the box models, their textures and shader
// scripts.

#include "tools/world_fixtures/world_view_world.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_world_view_game GAME_FOLDER\n");
        return 2;
    }
    if (!world_fixtures::WriteWorldViewGame(argv[1])) {
        std::fprintf(stderr, "make_world_view_game: cannot write the scene under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
