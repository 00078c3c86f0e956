#pragma once

#include "engine/core/value.h"
#include "engine/platform/sax_parser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Reads one property list from SAX events into a map or a vector of Values.
// Values out of place (before the first container, or inside a root of the
// other kind) are dropped; the reader never writes through a missing
// container. Used for one parse; the result is then taken.
class DictMaker : public SAXDelegator {
public:
    enum class ResultKind : std::int32_t { Map = 1, Vector = 2 };

    explicit DictMaker(ResultKind kind) : resultKind(kind) {}

    void startElement(void* context, const char* name, const char** attributes) override;
    void endElement(void* context, const char* name) override;
    void characters(void* context, const char* text, int length) override;

    ValueMap takeMap() { return std::move(resultMap); }
    ValueVector takeVector() { return std::move(resultVector); }

private:
    enum class PlistState : std::int32_t { None = 0, Key = 1, Dict = 2, Integer = 3, Real = 4, String = 5, Array = 6 };

    void startDict();
    void startArray();
    void endDict();
    void endArray();
    void storeValue(PlistState parent, Value value);
    // Sets an entry of a map; containers held by the value it replaces stop
    // being targets of the reader.
    void storeEntry(ValueMap& map, const std::string& key, Value value);
    void forgetContainersIn(const Value& value);
    Value valueOfCurrentText(PlistState element) const;

    ResultKind resultKind;
    ValueMap resultMap;
    ValueVector resultVector;
    std::string currentKey;
    std::string currentText;
    PlistState parseState = PlistState::None;
    ValueMap* currentMap = nullptr;
    ValueVector* currentVector = nullptr;
    std::vector<ValueMap*> mapStack;
    std::vector<ValueVector*> vectorStack;
    std::vector<PlistState> stateStack;
};

} // namespace engine
