// Writes the sample game's prototype table and, on request, seed inputs of
// the entity file fuzzer.
//
//   make_entity_fixtures GAME_FOLDER [--seeds SEED_FOLDER]
//
// GAME_FOLDER/worlds/EntityPrototypes.bin gets the sample prototypes, the
// scripted world's robots, its places and things of the other kinds and its
// trade; the seed folder gets entity files (first byte 0) and prototype
// tables (first byte 1) as the fuzzer reads them.

#include "tools/entity_fixtures/entity_fixtures.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace entity_fixtures;

std::vector<EntitySpec> SeedEntities() {
    EntitySpec tree;
    tree.prototypeIndex = 1011;
    tree.position[0] = 500.0f;
    tree.position[1] = 700.0f;
    EntitySpec scaled = tree;
    scaled.flags = 0x800 | 0x1000 | 0x8000;
    scaled.hideMask = 0x0F;
    scaled.shaderIndex = 3;
    scaled.vars = {{1, 2}};
    EntitySpec monster;
    monster.classCode = 0x21100000u;
    monster.prototypeIndex = 1644;
    monster.hitPoints = 80;
    monster.children = {0x80000001u, 0};
    EntitySpec empty;
    empty.classCode = 0;
    EntitySpec guard = monster;
    guard.classCode = 0x21110000u;
    guard.prototypeIndex = 1650;
    guard.children.clear();
    guard.orderKind = 3; // a monster's record: its counter is replaced on reading
    guard.orderRecord = {1, 7, 0x3F000000u, 2000, 1500, 4, 0, 0, 0, 300};
    EntitySpec hero = monster;
    hero.classCode = 0x21111000u;
    hero.prototypeIndex = 1652;
    hero.children.clear();
    return {tree, scaled, empty, monster, guard, hero};
}

std::vector<std::uint8_t> Tagged(std::uint8_t selector, std::vector<std::uint8_t> bytes) {
    bytes.insert(bytes.begin(), selector);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_entity_fixtures GAME_FOLDER [--seeds SEED_FOLDER]\n");
        return 2;
    }
    const std::string game = argv[1];
    std::vector<PrototypeSpec> sample = SamplePrototypes();
    for (PrototypeSpec& robot : SampleRobotPrototypes()) {
        sample.push_back(std::move(robot));
    }
    for (PrototypeSpec& kind : SampleWorldKindPrototypes()) {
        sample.push_back(std::move(kind));
    }
    for (PrototypeSpec& craft : SampleCraftPrototypes()) {
        sample.push_back(std::move(craft));
    }
    for (PrototypeSpec& research : SampleResearchPrototypes()) {
        sample.push_back(std::move(research));
    }
    sample.push_back(SampleSkyPrototype());
    sample.push_back(SampleWreckPrototype());
    for (PrototypeSpec& trade : SampleTradePrototypes()) {
        sample.push_back(std::move(trade));
    }
    if (!WriteFileBytes(game + "/worlds/EntityPrototypes.bin", PrototypeTableFile(sample, true))) {
        std::fprintf(stderr, "make_entity_fixtures: cannot write %s/worlds/EntityPrototypes.bin\n", game.c_str());
        return 1;
    }
    if (argc >= 4 && std::strcmp(argv[2], "--seeds") == 0) {
        const std::string seeds = argv[3];
        const std::vector<std::uint8_t> entityFile = EntityFile(SeedEntities());
        bool ok = WriteFileBytes(seeds + "/entities.bin", Tagged(0, entityFile));
        ok = WriteFileBytes(seeds + "/entities_cut.bin",
                            Tagged(0, std::vector<std::uint8_t>(entityFile.begin(),
                                                                entityFile.begin() + entityFile.size() / 2))) &&
             ok;
        std::vector<std::uint8_t> table = PrototypeTableFile(SamplePrototypes(), false);
        ok = WriteFileBytes(seeds + "/prototypes.bin", Tagged(1, table)) && ok;
        if (!ok) {
            std::fprintf(stderr, "make_entity_fixtures: cannot write the seeds under %s\n", seeds.c_str());
            return 1;
        }
    }
    return 0;
}
