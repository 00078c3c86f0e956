#pragma once

// What the clan window and the clan politics window share: the small steps
// on their items, the clan of the player's robot, and the observers through
// which the hero, the robot and the clan redraw them.

#include "classes/client/interface/interface_observers.h"

#include <functional>
#include <memory>
#include <string>

class Clan;
class DialogButton;
class DialogImage;
class DialogItem;
class DialogSystem;
class DialogText;
class Entity;

namespace clan_windows {

// The window's observers of the hero, the robot and the clan.
struct Watchers {
    std::unique_ptr<ObserverDialog> hero;
    std::unique_ptr<ObserverDialog> robot;
    std::unique_ptr<ObserverDialog> clan;
    // The clan whose destruction is being told: a redraw during the telling
    // must not watch it again, or the telling would reach the new observer
    // and go on for ever.
    const Clan* goneClan = nullptr;
};

// Shown and enabled; nothing without an item.
void Show(DialogItem* item);
void Hide(DialogItem* item);
// Replaces the text with one shown as it stands (a clan's or member's name
// never builds items); nothing without an item.
void SetPlainText(DialogText* item, const std::string& text);
void OnClick(DialogButton* button, std::function<void()> action);
// The clan's icon in the image; a clan without one leaves the image as it is.
void ShowIcon(DialogImage* image, const Clan& clan);

Entity* PlayerRobot();
// The clan of the player's robot; null without one, for a clan the server
// deleted and for the one whose destruction is being told.
Clan* RobotsClan(const Clan* goneClan);

// Makes the observer watch the subject for the window's root (what it
// watched before is let go); none without a subject or an open window.
void Observe(std::unique_ptr<ObserverDialog>& observer, Observers* subject, DialogItem* root, DialogSystem* system);
// A watched subject destroyed: its observer goes; the robot's going redraws
// the window while the player is in the game, the clan's redraws it without
// the clan. Nothing for another observer's record.
void OnWatchedDestroyed(const ObserverEventArgs* record, Watchers& watchers, const std::function<void()>& refresh);

} // namespace clan_windows
