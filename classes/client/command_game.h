#pragma once

#include <cstdint>
#include <string>

class DialogText;

// A context command: a named action that a context menu offers for what the
// player pressed on. Group 1 ("game") commands judge a world object, group 2
// ("chat") commands a run of a text. A check that accepts keeps its target
// for the execution that the same menu's entry triggers; a check that fails
// forgets it. The name is also the key of the command's texts.
class CommandGame {
public:
    static constexpr std::int32_t kGameGroup = 1;
    static constexpr std::int32_t kChatGroup = 2;

    CommandGame(std::int32_t group, std::string name) : group_(group), name_(std::move(name)) {}
    virtual ~CommandGame() = default;
    CommandGame(const CommandGame&) = delete;
    CommandGame& operator=(const CommandGame&) = delete;

    // Whether the command applies to run `run` of the text; game commands
    // never do.
    virtual bool CheckText(DialogText* text, std::int32_t run);
    // Whether the command applies to the world object; chat commands never
    // do.
    virtual bool CheckEntity(std::int32_t entityId);
    // Acts on the target of the last check; the result is not used.
    virtual bool Execute() = 0;
    // "command_" + name, and its localised title and description.
    virtual std::string GetKey() const;
    virtual std::string GetTitle() const;
    virtual std::string GetDescription() const;

    std::int32_t GetGroup() const { return group_; }
    const std::string& GetName() const { return name_; }

private:
    std::int32_t group_;
    std::string name_;
};
