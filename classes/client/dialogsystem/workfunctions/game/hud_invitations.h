#pragma once

// The game screen's tools panel: the commands panel that slides in with one
// of its four sub-panels, and the invitation panel, which shows what other
// players invite the player to (a party, a trade, a clan, a clan peace or
// union, a nation) and answers with chat commands. Main thread only; the
// state lives in the game-main record. Each call does nothing while the
// game screen does not exist.

#include <cstdint>
#include <string>

class DialogItem;
namespace DlgWrk {
class MenuDataGameMain;
} // namespace DlgWrk

// Invitation kinds as the server's chat notices name them.
enum InvitationKind : std::int32_t {
    kInvitationParty = 0,
    kInvitationTrade = 1,
    kInvitationClan = 2,
    kInvitationClanPeace = 3,
    kInvitationClanUnion = 4,
    kInvitationNation = 5,
};

// An invitation of `kind` from `name`: its page shows it (the kind's text
// with the name), the invitation panel's button or tab flashes.
void ShowInvitationQuery(std::int32_t kind, const std::string& name);
// The page shows its empty text and has nothing pending.
void ClearTradeQuery();
void ClearPartyQuery();
void ClearNationQuery();
void ClearClanQuery();
// The invitation panel's button stops flashing.
void HudStopInvitationFlash();

// What the game screen does with its tools panel: the four pages start
// empty (at Create), the hooks of the open buttons, tabs and answer buttons
// (at Create), invitations older than the world's lifetimes go (each frame
// while the invitation panel is open).
void ClearInvitationPanels();
void RegisterInvitationHooks(DlgWrk::MenuDataGameMain& game);
void ExpireInvitations();
// The commands panel's animation callback ("Menu_Game_Animation"): Param1
// "End" means the panel has slid out.
void Menu_Game_Animation(const std::string& first, const void* second);
