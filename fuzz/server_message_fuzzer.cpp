// libFuzzer target over the client's dispatch: one input is one message
// from the game server, queued and dispatched by a client whose world
// manager holds a loaded world and a few entities with server ids (1 a
// robot, 2 an item, 3 a location, 4 a watched robot, 5 the player's hero
// in robot 1), and whose prototype table holds a robot, an item with a hit
// effect, a plain object, a hero, a design of that item and two modifiers
// with effects, so that created entities (the hero's record, which the
// parameter windows show, among them) and shots have something to make.
// The craft window stands open on a small layout of its own, and the
// robot-upgrade window and the laboratory (item 2 in its design slot) on
// the sample game's, so that their answers (updates 141, 140 and 126) reach
// their displays. Whatever the message, the pass must end with every
// consumed message gone and nothing read outside the message.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_craft.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_research.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_upgrade_robot.h"
#include "classes/client/queued_packet.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/hero.h"
#include "classes/entities/item.h"
#include "classes/entities/modifier.h"
#include "classes/entities/robot.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

class FuzzActive : public Active {
public:
    explicit FuzzActive(std::uint32_t type) : type_(type) {}
    std::uint32_t GetType() const override { return type_; }

private:
    std::uint32_t type_;
};

// Robots and items are entities of their own classes, which the handlers
// reach through their class codes; the location stands in as a plain active.
constexpr std::int32_t kRobotPrototype = 1653;
constexpr std::int32_t kItemPrototype = 1654;
constexpr std::int32_t kLocationPrototype = 134;
constexpr std::int32_t kObjectPrototype = 3924;
constexpr std::int32_t kHeroPrototype = 1652;
constexpr std::int32_t kDesignPrototype = 1732;
constexpr std::int32_t kDesignMakes = 2;
constexpr std::int32_t kDesignEngineering = 3;
constexpr std::int32_t kCraftRootId = 19000;
// The modifiers the seeds of updates 140 and 126 name.
constexpr std::int32_t kUpgradeModifier = 20;
constexpr std::int32_t kResearchModifier = 1655;
// The sample game's layouts of the two windows, with their table ids.
struct SampleWindow {
    const char* name;
    const char* file;
    std::int32_t id;
};
constexpr SampleWindow kSampleWindows[] = {
    {kUpgradeRobotDialog, TARNHOLD_DATA_DIR "/game/ui/dialogs/upgrade_robot.xml", 20600},
    {kResearchDialog, TARNHOLD_DATA_DIR "/game/ui/dialogs/loc_research.xml", 20000},
};
// The craft window with two component slots.
constexpr const char* kCraftLayout = R"(<LocCraft X="0" Y="0" W="300" H="200" Worker="Menu_Craft">
    <ToolTips Name="ToolTips" X="0" Y="0" W="10" H="10"/>
    <Image Name="SlotEmpty" X="0" Y="0" W="1" H="1"/>
    <Image Name="SlotGreen" X="0" Y="0" W="1" H="1"/>
    <Image Name="SlotRed" X="0" Y="0" W="1" H="1"/>
    <Item Name="SlotDesign" X="0" Y="0" W="40" H="40">
        <Image Name="State" X="0" Y="0" W="40" H="40"/><Image Name="Slot" X="0" Y="0" W="40" H="40"/>
    </Item>
    <Item Name="SlotItem" X="50" Y="0" W="40" H="40">
        <Image Name="State" X="50" Y="0" W="40" H="40"/>
        <Image Name="Slot" X="50" Y="0" W="40" H="40" Worker="Menu_CraftSlotItem"/>
        <Text Name="Amount" X="50" Y="30" W="20" H="10"/>
    </Item>
    <Item Name="Slots" X="0" Y="50" W="100" H="40">
        <Item Name="A" X="0" Y="50" W="40" H="40">
            <Image Name="State" X="0" Y="50" W="40" H="40"/>
            <Image Name="Slot" X="0" Y="50" W="40" H="40" Worker="Menu_CraftSlotItem"/>
            <Text Name="Amount" X="0" Y="80" W="20" H="10"/>
        </Item>
        <Item Name="B" X="50" Y="50" W="40" H="40">
            <Image Name="State" X="50" Y="50" W="40" H="40"/>
            <Image Name="Slot" X="50" Y="50" W="40" H="40" Worker="Menu_CraftSlotItem"/>
            <Text Name="Amount" X="50" Y="80" W="20" H="10"/>
        </Item>
    </Item>
    <Text Name="NeedMoney" X="0" Y="100" W="90" H="20"/>
    <Text Name="NeedMoney1" X="0" Y="120" W="90" H="20"/>
    <Text Name="NeedEngineering" X="0" Y="140" W="90" H="20"/>
    <Button Name="Craft" X="0" Y="160" W="90" H="20"/>
</LocCraft>)";
// Entities that inputs create are let pile up to this many per table
// before the fixture starts afresh.
constexpr std::size_t kMaxCreatedEntities = 256;

void StoreTablePrototypes() {
    PrototypesManager& table = PrototypesManager::Instance();
    auto robot = std::make_unique<RobotPrototype>();
    robot->SetId(kRobotPrototype);
    robot->SetFlags(prototype_flag::kGlobal | prototype_flag::kObject);
    table.Store(std::move(robot));
    auto item = std::make_unique<ItemPrototype>();
    item->SetId(kItemPrototype);
    item->SetFlags(prototype_flag::kGlobal | prototype_flag::kObject);
    item->itemClass = item_class::kWeapon;
    item->block.hitEffect = kObjectPrototype;
    table.Store(std::move(item));
    auto location = std::make_unique<ActivePrototype>();
    location->SetId(kLocationPrototype);
    table.Store(std::move(location));
    auto object = std::make_unique<ObjectPrototype>();
    object->SetId(kObjectPrototype);
    table.Store(std::move(object));
    auto hero = std::make_unique<HeroPrototype>();
    hero->SetId(kHeroPrototype);
    hero->SetFlags(prototype_flag::kGlobal);
    table.Store(std::move(hero));
    auto design = std::make_unique<ItemPrototype>();
    design->SetId(kDesignPrototype);
    design->itemClass = item_class::kDesign;
    design->block.designedPrototype = kItemPrototype;
    design->block.designIndex = kDesignMakes;
    design->block.engineeringLevel = kDesignEngineering;
    table.Store(std::move(design));
    for (const std::int32_t id : {kUpgradeModifier, kResearchModifier}) {
        auto modifier = std::make_unique<ModifierPrototype>();
        modifier->SetId(id);
        modifier->effects = {{40, EffectRecord::kAdd, 5.0f}, {27, EffectRecord::kMultiply, 10.0f}};
        table.Store(std::move(modifier));
    }
}

struct Fixture {
    Fixture() {
        // Entity lookups resolve through the client, as in the program.
        client.GetInterface().InstallEntityServices();
        WorldLoadTasks tasks;
        tasks.enqueue = [](auto, auto, auto, void*) {}; // the world's files are never read
        manager().SetLoadTasks(std::move(tasks));
        StoreTablePrototypes();
        Rebuild();
        DeclareCraftWindow();
        DeclareSampleWindows();
        Reset();
    }

    WorldManager& manager() { return *client.worldManager; }

    void DeclareCraftWindow() {
        DialogSystem& dialogs = *client.dialogSystem;
        RegisterCraftWorkFunctions(dialogs);
        tinyxml2::XMLDocument table;
        table.Parse(("<DialogsInfo><LocCraft Id=\"" + std::to_string(kCraftRootId) + "\"/></DialogsInfo>").c_str());
        dialogs.LoadDialogsInfo(table.FirstChildElement("DialogsInfo"), 0);
        DialogInfo* info = dialogs.GetDialogInfo(kCraftDialog);
        info->document = std::make_unique<tinyxml2::XMLDocument>();
        info->document->Parse(kCraftLayout);
        info->rootElement = info->document->FirstChildElement(kCraftDialog);
    }

    void DeclareSampleWindows() {
        DialogSystem& dialogs = *client.dialogSystem;
        RegisterUpgradeRobotWorkFunctions(dialogs);
        RegisterResearchWorkFunctions(dialogs);
        for (const SampleWindow& window : kSampleWindows) {
            tinyxml2::XMLDocument table;
            table.Parse(("<DialogsInfo><" + std::string(window.name) + " Id=\"" + std::to_string(window.id) +
                         "\"/></DialogsInfo>")
                            .c_str());
            dialogs.LoadDialogsInfo(table.FirstChildElement("DialogsInfo"), 0);
            std::ifstream file(window.file);
            std::ostringstream text;
            text << file.rdbuf();
            DialogInfo* info = dialogs.GetDialogInfo(window.name);
            info->document = std::make_unique<tinyxml2::XMLDocument>();
            if (info->document->Parse(text.str().c_str()) != tinyxml2::XML_SUCCESS) {
                std::abort(); // the sample layout is the fixture's own
            }
            info->rootElement = info->document->FirstChildElement(window.name);
        }
    }

    // The windows the fixture keeps open, opened again when an input closed
    // them; the laboratory's design slot shows item 2.
    void OpenWindows() {
        DialogSystem& dialogs = *client.dialogSystem;
        for (const char* name : {kCraftDialog, kUpgradeRobotDialog, kResearchDialog}) {
            if (!dialogs.IsDialogOpen(name)) {
                dialogs.OpenDialog(name);
            }
        }
        if (auto* design = dynamic_cast<DialogImage*>(dialogs.FindItemByPath("LocResearch::SlotDesign::Slot"))) {
            design->UserData = static_cast<std::int32_t>(ids[1]);
        }
    }

    // A new world and new entities: what an input removed is gone for good
    // (its place is queued for deletion), so it is not brought back.
    void Rebuild() {
        manager().UnloadWorld();
        manager().entities.PurgeRemoved(0);
        manager().entities.Clear();
        manager().LoadWorld({"fuzz", 1});
        for (std::size_t i = 0; i < kEntityCount; ++i) {
            MakeEntity(i);
        }
    }

    void MakeEntity(std::size_t i) {
        constexpr std::int32_t kPrototypes[kEntityCount] = {kRobotPrototype, kItemPrototype, kLocationPrototype,
                                                            kRobotPrototype, kHeroPrototype};
        EntityPrototype* prototype = GetPrototypeByIndex(kPrototypes[i]);
        std::unique_ptr<Entity> entity(kPrototypes[i] == kLocationPrototype ? new FuzzActive(class_code::kLocation)
                                                                            : prototype->CreateEntity());
        entities[i] = entity.get();
        prototype->InitEntity(*entity, 0);
        ids[i] = manager().entities.Add(std::move(entity)) | World::kActiveIdBit;
        entities[i]->SetId(ids[i]);
    }

    // The entities an input removed, freed as a step frees them and made
    // anew; the world stays (making one is most of what a rebuild costs).
    void ReplaceLost() {
        manager().entities.PurgeRemoved(1);
        for (std::size_t i = 0; i < kEntityCount; ++i) {
            if (manager().entities.Find(ids[i]) != entities[i]) {
                MakeEntity(i);
            }
        }
    }

    bool HasRoom() const {
        const World* world = client.worldManager->GetCurrentWorld();
        return client.worldManager->entities.Size() < kEntityCount + kMaxCreatedEntities &&
               (world == nullptr || world->entities.Size() < kMaxCreatedEntities);
    }

    bool IsIntact() const {
        // By id: a freed entity must not be touched.
        for (std::size_t i = 0; i < kEntityCount; ++i) {
            if (client.worldManager->entities.Find(ids[i]) != entities[i]) {
                return false;
            }
        }
        return client.worldManager->GetCurrentWorld() != nullptr;
    }

    // Puts the fixture back as it was after each input, so that no input
    // leaves its mark on the next and one input's allocations are freed by
    // its end (libFuzzer's leak check runs the whole heap after an input
    // that leaves any): the entities with their server ids, the last one
    // watched.
    void Reset() {
        client.packetQueue.clear();
        client.connectionState = Client::kNotConnected;
        client.GetInterface().Reset();
        if (client.worldManager->GetCurrentWorld() == nullptr || !HasRoom()) {
            Rebuild();
        } else if (!IsIntact()) {
            ReplaceLost();
        }
        for (std::size_t i = 0; i < kEntityCount; ++i) {
            const auto serverId = static_cast<std::int32_t>(i + 1);
            entities[i]->SetFlags(i == kWatchedEntity ? entity_flag::kWatched : 0);
            entities[i]->SetServerId(serverId);
            manager().SetEntityNetworkId(serverId, entities[i]);
        }
        // The hero sits in robot 1 and is the player's.
        auto& hero = static_cast<Active&>(*entities[kHeroEntity]);
        if (hero.GetSlot().holder != ids[0]) {
            SlotRecord seat;
            seat.holder = ids[0];
            hero.ApplySlotRecord(seat);
        }
        client.GetInterface().player.heroEntityId = ids[kHeroEntity];
        OpenWindows();
    }

    static constexpr std::size_t kEntityCount = 5;
    static constexpr std::size_t kWatchedEntity = 3;
    static constexpr std::size_t kHeroEntity = 4;
    Entity* entities[kEntityCount] = {};
    std::uint32_t ids[kEntityCount] = {};
    // The program's one client, as the windows find it (it lives until the
    // process ends).
    Client& client = *CreateClient();
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    net::Packet packet;
    packet.data.assign(data, data + size);
    packet.bitSize = static_cast<std::uint32_t>(size * 8);
    // In a record of the client's own, which the pass gives back to it.
    fixture.client.QueuePacket(packet);
    fixture.client.DispatchPackets();
    // A second pass offers a kept message again, through its kept entity.
    fixture.client.DispatchPackets();
    if (fixture.client.packetQueue.size() > 1) {
        __builtin_trap();
    }
    fixture.Reset();
    return 0;
}
