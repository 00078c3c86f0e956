// The insurance office: the price request it sends on opening and on a
// change of the hero's insurance or level, the rows update 144 fills (a
// level the hero holds already cannot be bought), buying the selected row,
// and an update that comes while the office is closed.

#include "classes/client/dialogsystem/workfunctions/location/menu_insurance.h"

#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/game_messages.h"
#include "classes/common/net_bit_stream.h"
#include "tests/classes/client/dialogsystem/workfunctions/location/location_screen_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using location_testing::LocationScreenTest;
using Message = testing_support::FakeGameServer::Message;

constexpr std::int32_t kOffers = 3;
constexpr std::int32_t kBuyInsurance = 5;
constexpr std::int32_t kInfo = 10;
constexpr std::uint32_t kInsuranceParam = 0x400000;

class MenuInsuranceTest : public LocationScreenTest {
public:
    void SetUp() override {
        LocationScreenTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        GameEntrySettings& rules = client->worldManager->rules;
        rules.insuranceMin = 30;
        rules.insuranceMid = 60;
        rules.insuranceMax = 90;
    }
    DialogItem* OpenOffice() {
        EXPECT_TRUE(dialogs().OpenDialog(kInsuranceDialog));
        return Root(kInsuranceDialog);
    }
    DialogList* Offers() { return dynamic_cast<DialogList*>(dialogs().FindItem(Root(kInsuranceDialog)->Id + kOffers)); }
    std::vector<bool> RowsEnabled() {
        std::vector<bool> enabled;
        for (const DialogList::Row& row : Offers()->GetRows()) {
            enabled.push_back(row.enabled);
        }
        return enabled;
    }
    static Message Prices(std::int32_t min, std::int32_t mid, std::int32_t max) {
        NetBitStream stream;
        stream.WriteUInt8(MsgInsuranceData);
        for (std::int32_t price : {min, mid, max}) {
            stream.WriteInt32(price);
        }
        return Message(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    }
    void ClickBuy() {
        DialogItem* root = Root(kInsuranceDialog);
        dialogs().CallWorker(root->Id, DialogMessage::ChildNotify, DialogMessage::LeftUp, root->Id + kBuyInsurance);
    }
    static Message Insure(std::uint8_t choice) { return {MsgRequestInsure, choice}; }
    // A localized text with its numbers, in the interface's language.
    std::string Filled(const char* key, const std::vector<double>& values) {
        return DialogText::StripMarkup(DlgWrk::FillNumbers(client->GetText(key), values));
    }
};

TEST_F(MenuInsuranceTest, OpeningAsksForThePricesAndTheAnswerListsTheLevelsAboveTheHeros) {
    Hero().SetParam(kInsuranceParam, 60.0f, 0);
    DialogItem* root = OpenOffice();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(RequestsOf(MsgRequestInsure), (std::vector<Message>{Insure(3)}));
    EXPECT_TRUE(Offers()->GetRows().empty()) << "no rows before the prices";
    EXPECT_EQ(TextOf(dialogs().FindItem(root->Id + kInfo)), Filled("insurance_info", {60}));

    ASSERT_TRUE(Deliver(Prices(1000, 25000, 1250000)));
    EXPECT_EQ(RowTexts(Offers()),
              (std::vector<std::string>{Filled("insurance_min", {30, 1000}), Filled("insurance_mid", {60, 25000}),
                                        Filled("insurance_max", {90, 1250000})}));
    EXPECT_EQ(RowsEnabled(), (std::vector<bool>{false, false, true})) << "the hero holds the middle level";
}

TEST_F(MenuInsuranceTest, BuyingSendsTheSelectedRowsLevelAndNothingWithoutASelection) {
    ASSERT_NE(OpenOffice(), nullptr);
    ClickBuy(); // nothing listed, nothing selected
    ASSERT_TRUE(Deliver(Prices(10, 20, 30)));
    ClickBuy(); // listed, nothing selected
    Offers()->SetSelected(2);
    ClickBuy();
    Offers()->SetSelected(0);
    ClickBuy();
    // A press and release of the mouse over the button.
    Offers()->SetSelected(1);
    const DialogItem* buy = dialogs().FindItem(Root(kInsuranceDialog)->Id + kBuyInsurance);
    ASSERT_NE(buy, nullptr);
    dialogs().OnMouseMove(buy->X + buy->W / 2, buy->Y + buy->H / 2);
    dialogs().OnMouseButton(0, true);
    dialogs().OnMouseButton(0, false);
    EXPECT_EQ(RequestsOf(MsgRequestInsure), (std::vector<Message>{Insure(3), Insure(2), Insure(0), Insure(1)}));
}

// A change of the hero's insurance or level asks again and empties the
// list until the answer; other changes do not.
TEST_F(MenuInsuranceTest, AChangeOfTheHerosInsuranceOrLevelAsksForThePricesAgain) {
    DialogItem* root = OpenOffice();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(Deliver(Prices(10, 20, 30)));
    Hero().Notify(kEventParamsChanged, hero_param::kMoney, 0);
    Hero().Notify(kEventParamsChanged, kInsuranceParam, 0);
    Hero().Notify(kEventParamsChanged, hero_param::kLevel, 0);
    dialogs().CallWorker(root->Id, DialogMessage::Refresh, 0, 0);
    EXPECT_TRUE(Offers()->GetRows().empty());
    EXPECT_EQ(RequestsOf(MsgRequestInsure), (std::vector<Message>{Insure(3), Insure(3), Insure(3)}));
}

// The prices of an update that comes while the office is closed are not
// kept: the office opened afterwards lists nothing until its own answer.
TEST_F(MenuInsuranceTest, PricesWhileTheOfficeIsClosedChangeNothing) {
    ASSERT_TRUE(Deliver(Prices(10, 20, 30)));
    ASSERT_NE(OpenOffice(), nullptr);
    EXPECT_TRUE(Offers()->GetRows().empty());
    dialogs().CloseDialog(kInsuranceDialog);
    ASSERT_TRUE(Deliver(Prices(10, 20, 30)));
    EXPECT_FALSE(Open(kInsuranceDialog));
}

// A cut-short update keeps what the office showed.
TEST_F(MenuInsuranceTest, ACutShortUpdateKeepsTheRows) {
    ASSERT_NE(OpenOffice(), nullptr);
    ASSERT_TRUE(Deliver(Prices(10, 20, 30)));
    Message cut = Prices(40, 50, 60);
    cut.resize(cut.size() - 2);
    ASSERT_TRUE(Deliver(cut));
    EXPECT_EQ(RowTexts(Offers()).front(), Filled("insurance_min", {30, 10}));
}

// The location screen's Insurance button is checked while the office is
// open.
TEST_F(MenuInsuranceTest, TheOfficeChecksTheLocationScreensButtonWhileOpen) {
    ASSERT_NE(EnterCity(0x8), nullptr);
    DialogButton* button = Button("Location", "Insurance");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(OpenOffice(), nullptr);
    EXPECT_TRUE(button->IsChecked());
    dialogs().CloseDialog(kInsuranceDialog);
    EXPECT_FALSE(button->IsChecked());
}

} // namespace
