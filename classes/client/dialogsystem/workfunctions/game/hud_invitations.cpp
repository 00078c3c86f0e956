// The tools panel. Sections: kinds and pages; the game screen's record;
// pages; the invitation calls; the commands panel; tabs and answers;
// expiry.
#include "classes/client/dialogsystem/workfunctions/game/hud_invitations.h"

#include "classes/client/client.h"
#include "classes/client/client_requests.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_items.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/common/checked_format.h"
#include "classes/world/world_manager.h"

#include <array>

namespace {

using GameMain = DlgWrk::MenuDataGameMain;
using DlgWrk::HudItems;
using DlgWrk::HudState;
using DlgWrk::InvitationPage;
using hud_items::Button;
using hud_items::OpenRecord;
using hud_items::SetChecked;

// ----- kinds and pages

struct KindRule {
    const char* textKey;
    InvitationPage page;
    const char* accept;
    const char* refuse;
};

// Indexed by the kind number, so the rows must stay in the order of InvitationKind. Kind 3, for
// example, picks "query_clan_piece_invite" with the answers "/ccrc" and "/ccrr". Three kinds share
// the clan page, so the page alone does not tell which command answers it.
constexpr std::array<KindRule, 6> kKinds = {{
    {"query_party_invite", DlgWrk::kPartyPage, "/a", "/r"},
    {"query_trade_invite", DlgWrk::kTradePage, "/ta", "/tr"},
    {"query_clan_invite", DlgWrk::kClanPage, "/ca", "/cr"},
    {"query_clan_piece_invite", DlgWrk::kClanPage, "/ccrc", "/ccrr"},
    {"query_clan_union_invite", DlgWrk::kClanPage, "/cuc", "/cur"},
    {"query_nation_invite", DlgWrk::kNationPage, "/na", "/nr"},
}};

struct PageRule {
    const char* emptyKey;
    // The shown-page number the page's tab sets.
    std::int32_t shownNumber;
};

// Indexed by InvitationPage, so the rows must follow that enumeration. The shown number is a
// separate numbering: the last row has index 3 but number 5, which is why ShownPage searches the
// table instead of indexing it.
constexpr std::array<PageRule, DlgWrk::kInvitationPages> kPages = {{
    {"query_party_empty", 0},
    {"query_trade_empty", 1},
    {"query_clan_empty", 2},
    {"query_nation_empty", 5},
}};

// Used in two places that must agree: it is the animation played to slide the panel out, and the
// name Menu_Game_Animation waits for.
constexpr const char* kEndFrame = "End";
constexpr const char* kBeginFrame = "Begin";
// Answers go to nobody in particular.
constexpr std::int32_t kNoAddressee = -1;

const KindRule* KindOf(std::int32_t kind) {
    // The sign is tested before the cast, since a negative kind would turn into a huge index.
    // Kinds -1 and 6 both give null.
    return kind >= 0 && static_cast<std::size_t>(kind) < kKinds.size() ? &kKinds[static_cast<std::size_t>(kind)]
                                                                       : nullptr;
}

// ----- the game screen's record

void StopFlashing(DialogItem* item) {
    if (DialogButton* button = Button(item)) {
        button->StopFlashing();
    }
}

void StartFlashing(DialogItem* item) {
    if (DialogButton* button = Button(item)) {
        button->StartFlashing();
    }
}

std::uint32_t WorldSteps(const Client& client) {
    return client.worldManager ? client.worldManager->steps : 0;
}

// ----- pages

void SetPageText(DialogItem* item, const std::string& text, std::int32_t arrival) {
    if (item == nullptr) {
        return;
    }
    // The text item's UserData doubles as the pending flag: 0 means nothing is pending, and
    // another value is the world step at which the invitation arrived. IsPending and
    // ExpireInvitations both read it.
    item->UserData = arrival;
    if (DialogText* shown = item->AsText()) {
        shown->SetText(text.c_str(), text.size());
        shown->RebuildText(false);
    }
}

bool IsPending(const GameMain& game, InvitationPage page) {
    const DialogItem* text = game.hud.items.invitationTexts[page];
    return text != nullptr && text->UserData != 0;
}

void ClearPage(InvitationPage page) {
    GameMain* game = OpenRecord();
    // The client needs no null check of its own, because OpenRecord returns a record only when
    // there is a client.
    Client* client = GetClient();
    if (game == nullptr) {
        return;
    }
    HudItems& items = game->hud.items;
    SetPageText(items.invitationTexts[page], client->GetText(kPages[page].emptyKey), 0);
    StopFlashing(items.invitationTabs[page]);
    // The clan page alone keeps its answer commands in the record, so they have to be emptied
    // together with the text.
    if (page == DlgWrk::kClanPage) {
        game->hud.clanAcceptText.clear();
        game->hud.clanRefuseText.clear();
    }
}

void ClearPageOf(InvitationPage page) {
    switch (page) {
    case DlgWrk::kPartyPage:
        ClearPartyQuery();
        break;
    case DlgWrk::kTradePage:
        ClearTradeQuery();
        break;
    case DlgWrk::kClanPage:
        ClearClanQuery();
        break;
    default:
        ClearNationQuery();
        break;
    }
}

// The tab of the newest invitation's page, clicked as the player would
// (kept checked); a kind without a page shows the trade page.
void ClickLastInvitationTab(GameMain& game) {
    const KindRule* kind = KindOf(game.hud.lastInvitationKind);
    DialogItem* tab = game.hud.items.invitationTabs[kind != nullptr ? kind->page : DlgWrk::kTradePage];
    if (DialogButton* button = Button(tab)) {
        button->Click(true);
    }
}

} // namespace

// ----- the invitation calls

void ShowInvitationQuery(std::int32_t kind, const std::string& name) {
    GameMain* game = OpenRecord();
    Client* client = GetClient();
    if (game == nullptr) {
        return;
    }
    HudState& hud = game->hud;
    // Stored even for an unknown kind. Such a kind writes no text, but it still flashes the
    // panel's button or, with the panel open, brings up the trade page.
    hud.lastInvitationKind = kind;
    const KindRule* rule = KindOf(kind);
    if (rule != nullptr) {
        // The name is another player's: it fills the text's one string and
        // is never read as a format.
        const std::string text = FormatChecked(client->GetText(rule->textKey), {name});
        // A step count of 0 means "none": an invitation of the first step
        // still counts as pending.
        const std::uint32_t steps = WorldSteps(*client);
        // A newer invitation replaces the text and arrival step of an older one on the same page.
        // Steps above the signed range are stored as negative numbers, and ExpireInvitations
        // converts them back.
        SetPageText(hud.items.invitationTexts[rule->page], text, static_cast<std::int32_t>(steps != 0 ? steps : 1));
        // Remembers which of the three clan kinds is on the page. After a union invitation,
        // accepting sends "/cuc" and refusing sends "/cur".
        if (rule->page == DlgWrk::kClanPage) {
            hud.clanAcceptText = rule->accept;
            hud.clanRefuseText = rule->refuse;
        }
    }
    // Without the null test, a layout that lacks the query panel would match while no panel is
    // open, since both pointers would be null.
    if (hud.openPanel != nullptr && hud.openPanel == hud.items.QueryPanel) {
        ClickLastInvitationTab(*game);
    } else {
        StartFlashing(hud.items.QueryOpen);
    }
    if (rule != nullptr) {
        StartFlashing(hud.items.invitationTabs[rule->page]);
    }
}

void ClearTradeQuery() {
    ClearPage(DlgWrk::kTradePage);
}

void ClearPartyQuery() {
    ClearPage(DlgWrk::kPartyPage);
}

void ClearNationQuery() {
    ClearPage(DlgWrk::kNationPage);
}

void ClearClanQuery() {
    ClearPage(DlgWrk::kClanPage);
}

void HudStopInvitationFlash() {
    if (GameMain* game = OpenRecord()) {
        StopFlashing(game->hud.items.QueryOpen);
    }
}

void ClearInvitationPanels() {
    ClearTradeQuery();
    ClearPartyQuery();
    ClearNationQuery();
    ClearClanQuery();
}

// ----- the commands panel

namespace {

// These buttons and the panels below are not paired by position. A button finds its panel through
// the item id in its UserData.
std::array<DialogItem*, 4> OpenButtons(const HudItems& items) {
    return {items.QueryOpen, items.ClanOpen, items.PartyOpen, items.TradeOpen};
}

std::array<DialogItem*, 4> Panels(const HudItems& items) {
    return {items.QueryPanel, items.ClanPanel, items.PartyPanel, items.TradePanel};
}

// Hides the four panels before showing the chosen one, then plays the slide-in. The queued panel
// is cleared here, which does not affect the argument, as the pointer was passed by value.
void ShowPanel(GameMain& game, DialogItem* panel) {
    HudState& hud = game.hud;
    for (DialogItem* each : Panels(hud.items)) {
        SetItemVisible(each, false);
    }
    hud.openPanel = panel;
    SetItemVisible(panel, true);
    hud.nextPanel = nullptr;
    DlgWrk::PlayMenuAnimation(game.data.commands, kBeginFrame);
    if (panel != nullptr && panel == hud.items.QueryPanel) {
        ClickLastInvitationTab(game);
    }
}

void OnOpenButtonClick(DialogItem* button, std::int32_t /*value*/) {
    GameMain* game = OpenRecord();
    if (game == nullptr || button == nullptr) {
        return;
    }
    HudState& hud = game->hud;
    DialogItem* panel = game->dialogSystem->FindItem(button->UserData);
    for (DialogItem* each : OpenButtons(hud.items)) {
        SetChecked(each, false);
    }
    // Example: with the clan panel open, a click on the party button queues the party panel and
    // plays "End". Menu_Game_Animation then hides the panels, clears openPanel and calls ShowPanel
    // with the party panel, which plays "Begin".
    if (hud.openPanel != nullptr) {
        // The open panel slides out first; the animation's end shows the
        // next one.
        if (panel == hud.openPanel) {
            // Clicking the open panel's own button closes it. This also drops a panel queued by an
            // earlier click whose slide-out has not finished.
            hud.nextPanel = nullptr;
        } else {
            hud.nextPanel = panel;
            SetChecked(button, true);
        }
        DlgWrk::PlayMenuAnimation(game->data.commands, kEndFrame);
        return;
    }
    SetChecked(button, true);
    ShowPanel(*game, panel);
}

// ----- tabs and answers

void OnTabClick(DialogItem* tab, std::int32_t /*value*/) {
    GameMain* game = OpenRecord();
    if (game == nullptr) {
        return;
    }
    HudItems& items = game->hud.items;
    // The tabs work as a radio group: the clicked tab is checked and its page shown, while the
    // others are unchecked and hidden. The shown number changes only when the clicked tab is found
    // in the list.
    for (std::size_t page = 0; page < DlgWrk::kInvitationPages; ++page) {
        const bool shown = items.invitationTabs[page] == tab;
        SetChecked(items.invitationTabs[page], shown);
        SetItemVisible(items.invitationPages[page], shown);
        if (shown) {
            game->hud.shownInvitationPage = kPages[page].shownNumber;
        }
    }
}

// The page on show, when it is one of the four.
const InvitationPage* ShownPage(const GameMain& game) {
    // Static storage is required, because the function returns a pointer into this array.
    static constexpr std::array<InvitationPage, DlgWrk::kInvitationPages> kAll = {
        DlgWrk::kPartyPage, DlgWrk::kTradePage, DlgWrk::kClanPage, DlgWrk::kNationPage};
    for (const InvitationPage& page : kAll) {
        if (kPages[page].shownNumber == game.hud.shownInvitationPage) {
            return &page;
        }
    }
    return nullptr;
}

// The clan's answers come from the record, as set by the latest clan invitation. The other pages
// have one kind each and read their commands from the table.
std::string AnswerOf(const GameMain& game, InvitationPage page, bool accept) {
    switch (page) {
    case DlgWrk::kClanPage:
        return accept ? game.hud.clanAcceptText : game.hud.clanRefuseText;
    case DlgWrk::kPartyPage:
        return accept ? kKinds[kInvitationParty].accept : kKinds[kInvitationParty].refuse;
    case DlgWrk::kTradePage:
        return accept ? kKinds[kInvitationTrade].accept : kKinds[kInvitationTrade].refuse;
    default:
        return accept ? kKinds[kInvitationNation].accept : kKinds[kInvitationNation].refuse;
    }
}

void Answer(bool accept) {
    GameMain* game = OpenRecord();
    Client* client = GetClient();
    if (game == nullptr) {
        return;
    }
    const InvitationPage* shown = ShownPage(*game);
    // Clearing the page resets its arrival to 0, so a second click on an answer button stops here
    // and the command is not sent twice.
    if (shown == nullptr || !IsPending(*game, *shown)) {
        return;
    }
    const InvitationPage page = *shown;
    // The clan's answer is taken before the clearing empties it.
    const std::string command = AnswerOf(*game, page, accept);
    ClearPageOf(page);
    if (DialogButton* tab = Button(game->hud.items.invitationTabs[page])) {
        tab->ToggleCheck(false);
        tab->Click(false);
    }
    if (!command.empty()) {
        client->SendChatMessage(command, kCommandChatChannel, kNoAddressee, false);
    }
}

// A layout may lack some of these items, and a missing one is simply left without a hook.
void Hook(DialogItem* item, DialogHookFunction function) {
    if (item != nullptr) {
        item->SetHookEvent(DialogHook::ButtonClick, function);
    }
}

} // namespace

void RegisterInvitationHooks(GameMain& game) {
    HudItems& items = game.hud.items;
    for (DialogItem* button : OpenButtons(items)) {
        Hook(button, &OnOpenButtonClick);
    }
    for (DialogItem* tab : items.invitationTabs) {
        Hook(tab, &OnTabClick);
    }
    // The answer buttons capture nothing. Answer looks up the record and the page on show at the
    // moment of the click.
    Hook(items.Accept, [](DialogItem*, std::int32_t) { Answer(true); });
    Hook(items.Break, [](DialogItem*, std::int32_t) { Answer(false); });
}

void Menu_Game_Animation(const std::string& first, const void* /*second*/) {
    GameMain* game = OpenRecord();
    // The end of the "Begin" animation is ignored, so the hiding below happens only after a
    // slide-out.
    if (game == nullptr || first != kEndFrame) {
        return;
    }
    HudState& hud = game->hud;
    for (DialogItem* panel : Panels(hud.items)) {
        SetItemVisible(panel, false);
    }
    // Must be cleared even when nothing is queued, otherwise the next open button would play
    // another slide-out instead of showing its panel.
    hud.openPanel = nullptr;
    if (hud.nextPanel != nullptr) {
        ShowPanel(*game, hud.nextPanel);
    }
}

// ----- expiry

void ExpireInvitations() {
    GameMain* game = OpenRecord();
    Client* client = GetClient();
    if (game == nullptr || !client->worldManager) {
        return;
    }
    const GameEntrySettings& rules = client->worldManager->rules;
    // Widened to 64 bits so that the subtraction below cannot wrap. If the step counter is lower
    // than the arrival, the age is negative and the invitation stays.
    const std::int64_t now = WorldSteps(*client);
    const struct {
        InvitationPage page;
        std::int32_t lifetime;
    } pages[] = {{DlgWrk::kTradePage, rules.tradePartyQuerySteps},
                 {DlgWrk::kPartyPage, rules.tradePartyQuerySteps},
                 {DlgWrk::kClanPage, rules.nationClanQuerySteps},
                 {DlgWrk::kNationPage, rules.nationClanQuerySteps}};
    for (const auto& each : pages) {
        const DialogItem* text = game->hud.items.invitationTexts[each.page];
        if (text == nullptr || text->UserData == 0) {
            continue;
        }
        // Undoes the signed storage: an arrival at step 3000000000 is held as -1294967296 and
        // reads back as 3000000000.
        const std::int64_t arrival = static_cast<std::uint32_t>(text->UserData);
        // An invitation is kept through its full lifetime. With arrival 500 and lifetime 100 it is
        // still there at step 600 and is cleared at step 601.
        if (now - arrival > each.lifetime) {
            ClearPageOf(each.page);
        }
    }
}
