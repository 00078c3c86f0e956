// The robot colour window with the real client in the game against the
// scripted fake game server, in a window: two decal items dropped, tinted
// and placed so that they overlap; the window's "Color" sends message 244
// with both, and the decal picture the window shows holds the composition
// worked out by hand below.

#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_color.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/entities/item.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/world/world_manager.h"
#include "engine/renderer/texture_2d.h"
#include "engine/scene/sprite.h"
#include "tests/classes/client/dialogsystem/workfunctions/login/game_entry_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr std::int32_t kDecalPrototype = 1660;
constexpr std::uint8_t kApplyColors = 244;
constexpr std::int32_t kEdge = 256;

using Texel = std::array<std::uint8_t, 4>;
using game_entry::FakeGameServer;

class MenuColorGlTest : public game_entry::GameEntryTest {
protected:
    // The decal prototype, its icon appended to the client's picture list.
    void AddDecalPrototype() {
        ASSERT_EQ(list.Parse("<Shaders><Resource Name=\"textures/icons/decal_star\"/></Shaders>"),
                  tinyxml2::XML_SUCCESS);
        ResourceList& shaders = client->GetResourceLists().shaders;
        shaders.LoadXml(list.RootElement());
        auto prototype = std::make_unique<ItemPrototype>();
        prototype->SetId(kDecalPrototype);
        prototype->SetName("sample_decal");
        prototype->itemClass = item_class::kClass23;
        prototype->icon = shaders.Count();
        ASSERT_TRUE(PrototypesManager::Instance().Store(std::move(prototype)));
    }
    Entity* NewDecal(std::int32_t serverId) {
        EntityPrototype* prototype = client->worldManager->GetPrototypeByIndex(kDecalPrototype);
        World* world = client->worldManager->GetCurrentWorld();
        Entity* item = prototype != nullptr && world != nullptr ? world->CreateEntity(*prototype, 0) : nullptr;
        if (item != nullptr) {
            item->SetServerId(serverId);
            client->worldManager->SetEntityNetworkId(serverId, item);
        }
        return item;
    }
    DialogItem* Item(const std::string& path) { return client->dialogSystem->FindItemByPath("Color::" + path); }
    void Press(const std::string& path) { Click(Item(path)); }
    void Drop(const Entity& item) {
        DlgWrk::SlotPlace place;
        place.item = static_cast<std::int32_t>(item.GetId());
        client->dialogSystem->CallWorker(client->dialogSystem->FindItemByPath("Color")->Id, DialogMessage::Command,
                                         inventory_command::kDropPlace, reinterpret_cast<std::intptr_t>(&place));
    }
    void Tint(float red, float green, float blue) {
        Press("Change");
        static_cast<DialogSlider*>(Item("ChangeWindow::ColorRed"))->SetPosition(red);
        static_cast<DialogSlider*>(Item("ChangeWindow::ColorGreen"))->SetPosition(green);
        static_cast<DialogSlider*>(Item("ChangeWindow::ColorBlue"))->SetPosition(blue);
        Press("ChangeWindow::Apply");
    }
    // The pixels of a raw picture of the window, top row first.
    std::vector<std::uint8_t> PictureOf(const std::string& path, std::int32_t width, std::int32_t height) {
        DialogImage* image = Item(path) != nullptr ? Item(path)->AsImage() : nullptr;
        engine::Sprite* sprite = image != nullptr ? image->GetSprite().GetCurrentFrame() : nullptr;
        engine::Texture2D* texture = sprite != nullptr ? sprite->getTexture() : nullptr;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        if (texture == nullptr) {
            ADD_FAILURE() << path << " has no picture";
            return pixels;
        }
        glBindTexture(GL_TEXTURE_2D, texture->getName());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The list keeps its entries' elements.
    tinyxml2::XMLDocument list;

    static Texel At(const std::vector<std::uint8_t>& pixels, std::int32_t x, std::int32_t y, std::int32_t width) {
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
};

TEST_F(MenuColorGlTest, SendsBothDecalsAndShowsTheirTintedComposition) {
    ASSERT_TRUE(EnterGame());
    AddDecalPrototype();
    const Entity* first = NewDecal(7301);
    const Entity* second = NewDecal(7302);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(client->dialogSystem->OpenDialog("Color"));

    // The first at (10, 4) in (255, 153, 51).
    Drop(*first);
    Tint(1.0f, 0.6f, 0.2f);
    Press("ModelTrafaretRight");
    Press("ModelTrafaretRight");
    Press("ModelTrafaretDown");
    // The second, selected by its slot, at (14, 4) in (0, 0, 255).
    Drop(*second);
    client->dialogSystem->CallWorker(Item("Slots::Slot2::Slot")->Id, DialogMessage::LeftUp, 0, 0);
    ASSERT_EQ(color_menu::SelectedIndex(), 1);
    Tint(0.0f, 0.0f, 1.0f);
    Press("ModelTrafaretRight");
    Press("ModelTrafaretRight");
    client->dialogSystem->SetKeyDown(DialogKey::LeftCtrl, true);
    for (int i = 0; i < 4; ++i) {
        Press("ModelTrafaretRight");
    }
    Press("ModelTrafaretDown");
    client->dialogSystem->SetKeyDown(DialogKey::LeftCtrl, false);
    Press("ModelTrafaretDown");
    ASSERT_EQ(color_menu::Entries().size(), 2u);

    Press("Color");
    ASSERT_TRUE(RunUntil([&] { return CountOf(kApplyColors) == 1; }));
    const FakeGameServer::Message expected = {kApplyColors, 0, 2,
                                              // the first: prototype, colour, x, y, turns, scale, the item's server id
                                              0, 0, 0x06, 0x7C, 255, 153, 51, 0, 10, 0, 4, 0, 1, 0, 0, 0x1C, 0x85,
                                              // the second
                                              0, 0, 0x06, 0x7C, 0, 0, 255, 0, 14, 0, 5, 0, 1, 0, 0, 0x1C, 0x86};
    for (const FakeGameServer::Message& message : server->Received()) {
        if (!message.empty() && message[0] == kApplyColors) {
            EXPECT_EQ(message, expected);
        }
    }

    // The composite, by hand: the decals are white plus signs, 16 texels,
    // arms on rows and columns 6 to 9 opaque, their centre at alpha 128.
    // Tint of the render settings (none here): colours x 150 / 255, alpha at
    // most 102.
    const std::vector<std::uint8_t> blend = PictureOf("ModelBlend", kEdge, kEdge);
    // The first's arm alone: (255, 153, 51) tinted.
    EXPECT_EQ(At(blend, 10, 11, kEdge), (Texel{150, 90, 30, 102}));
    // The second's arm alone (its row 7, 13 texels in).
    EXPECT_EQ(At(blend, 27, 12, kEdge), (Texel{0, 0, 150, 102}));
    // The second's half-transparent centre over the first's opaque arm:
    // each channel v under s at a = 128 / 255 becomes int((v / 255 (1 - a) +
    // s / 255 a) 255) in floats: (126, 76, 153, 191), then tinted.
    EXPECT_EQ(At(blend, 20, 11, kEdge), (Texel{74, 44, 90, 102}));
    // Outside both: untouched.
    EXPECT_EQ(At(blend, 0, 0, kEdge), (Texel{0, 0, 0, 0}));
    EXPECT_EQ(At(blend, 40, 11, kEdge), (Texel{0, 0, 0, 0}));

    // The selected decal's blue, tinted.
    const std::vector<std::uint8_t> blue = PictureOf("ChangeWindow::ColorBlendBlue", 2, 2);
    EXPECT_EQ(At(blue, 1, 1, 2), (Texel{0, 0, 150, 255}));
}

} // namespace
