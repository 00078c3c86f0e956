// Expands arbitrary templates against a localisation table and a variable
// map that come from the input. Lines before a line "---" are "name=value":
// a value that is a decimal number sets the variable, any other value the
// localisation text of that key; the rest is the template. An odd first
// byte passes the variable map as the source.

#include "classes/client/client.h"
#include "classes/entities/entity.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/var_id.h"
#include "classes/entities/var_map.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSeparator = "\n---\n";

Client& readyClient() {
    static Client* client = [] {
        auto* made = new Client();
        for (std::int32_t index : {1, 5, 9999}) {
            auto prototype = std::make_unique<EntityPrototype>();
            prototype->SetId(index);
            prototype->SetName("prototype");
            prototype->MutableVars().Set(VarId("speed"), index);
            PrototypesManager::Instance().Store(std::move(prototype));
        }
        made->startState.store(Client::kStarted);
        return made;
    }();
    return *client;
}

void readEntries(std::string_view entries, LocalizationTable& texts, VarMap& variables) {
    while (!entries.empty()) {
        const std::size_t end = entries.find('\n');
        const std::string_view line = entries.substr(0, end);
        entries = end == std::string_view::npos ? std::string_view{} : entries.substr(end + 1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view name = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        std::int32_t number = 0;
        const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (error == std::errc() && stop == value.data() + value.size()) {
            variables.Set(VarId(name), number);
        } else {
            texts.Set(name, value);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Client& client = readyClient();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool withSource = size != 0 && (data[0] & 1) != 0;
    LocalizationTable& texts = client.GetLocalization();
    texts.Clear();
    VarMap variables;
    const std::size_t separator = input.find(kSeparator);
    if (separator != std::string_view::npos) {
        readEntries(input.substr(0, separator), texts, variables);
        input.remove_prefix(separator + kSeparator.size());
    }
    std::string text(input);
    client.ExpandText(text, withSource ? &variables : nullptr);
    (void)client.GetText(std::string(input), withSource ? &variables : nullptr);
    std::set<std::uint32_t> ids;
    client.CollectTextKeys(std::string(input), ids);
    return 0;
}
